#pragma once
// Bringing a window to the front on behalf of another copy of the program, with the leave the
// desktop gave that copy's launch: on Wayland an xdg-activation token (XDG_ACTIVATION_TOKEN), on
// X11 a startup-notification id (DESKTOP_STARTUP_ID, whose _TIME part is the user's action).
// Without either a window asks for the focus on its own account, which a desktop may refuse.
#include <QByteArray>

class QWidget;

namespace qm::qt {

// The token this process's launcher left for it on the platform it runs on; empty when none.
QByteArray launcherActivationToken();

// Raises window and asks for the keyboard focus with token (empty: none). A window that has just
// been shown (justShown) is brought forward once the compositor has it on the screen.
void bringForward(QWidget& window, const QByteArray& token, bool justShown);

}  // namespace qm::qt
