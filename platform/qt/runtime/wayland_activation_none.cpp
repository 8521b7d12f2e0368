// Builds without the Wayland client library: no xdg-activation.
#include "platform/qt/runtime/wayland_activation.h"

namespace qm::qt {

bool activateWaylandWindow(QWindow&, const QByteArray&) { return false; }

struct WaylandInputWatch::Parts {};
WaylandInputWatch::WaylandInputWatch() = default;
WaylandInputWatch::~WaylandInputWatch() = default;
void WaylandInputWatch::poll() {}
quint32 WaylandInputWatch::lastSerial() { return 0; }

QByteArray waylandTokenForUserAction(quint32) { return {}; }

}  // namespace qm::qt
