#pragma once
// _NET_ACTIVE_WINDOW on X11 with the time of the user's action that started the request, so a
// window manager's focus-stealing prevention sees a fresh action rather than the program's own
// last input.
#include <QtGlobal>

class QWindow;

namespace qm::qt {

// Asks the window manager to activate window; userTime 0 uses the program's last event time.
// False when this is no X11 connection.
bool activateX11Window(QWindow& window, quint32 userTime);

}  // namespace qm::qt
