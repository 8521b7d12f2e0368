// Builds without the Wayland client library: no xdg-activation.
#include "platform/qt/runtime/wayland_activation.h"

namespace qm::qt {

bool activateWaylandWindow(QWindow&, const QByteArray&) { return false; }

}  // namespace qm::qt
