// Builds without X11: no _NET_ACTIVE_WINDOW.
#include "platform/qt/runtime/x11_activation.h"

namespace qm::qt {

bool activateX11Window(QWindow&, quint32) { return false; }

}  // namespace qm::qt
