// Builds without the Wayland client library: nothing is known of a compositor.
#include "platform/qt/host/wayland_globals.h"

namespace qm::qt {

std::optional<bool> waylandCompositorOffers(const char*) { return std::nullopt; }

}  // namespace qm::qt
