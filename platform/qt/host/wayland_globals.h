#pragma once
// Whether the program runs on Wayland, and what the compositor offers, asked on Qt's own
// connection.
#include <QGuiApplication>

namespace qm::qt {

// True when Qt's platform is Wayland (natively, with qt6-wayland), not X11 or Xwayland.
inline bool runsOnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// True when the program runs as a Wayland client and the compositor announces the global
// interface of that name (e.g. "zxdg_decoration_manager_v1"). False on any other platform, and in
// a build without the Wayland client library.
bool waylandCompositorOffers(const char* interface);

}  // namespace qm::qt
