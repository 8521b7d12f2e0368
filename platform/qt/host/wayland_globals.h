#pragma once
// What the Wayland compositor the program runs on offers, asked on Qt's own connection.

namespace qm::qt {

// True when the program runs as a Wayland client and the compositor announces the global
// interface of that name (e.g. "zxdg_decoration_manager_v1"). False on any other platform, and in
// a build without the Wayland client library.
bool waylandCompositorOffers(const char* interface);

}  // namespace qm::qt
