#pragma once
// Whether the program runs on Wayland, and what the compositor offers, asked on Qt's own
// connection.
#include <optional>

#include <QGuiApplication>

namespace qm::qt {

// True when Qt's platform is Wayland (natively, with qt6-wayland), not X11 or Xwayland.
inline bool runsOnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// Whether the compositor announces the global interface of that name (e.g.
// "zxdg_decoration_manager_v1"); nullopt when that cannot be asked: another platform, or a build
// without the Wayland client library.
std::optional<bool> waylandCompositorOffers(const char* interface);

}  // namespace qm::qt
