#pragma once
// Bringing a window to the front on behalf of another copy of the program, with the leave the
// desktop gave that copy: on Wayland an xdg-activation token, on X11 a startup-notification id
// (DESKTOP_STARTUP_ID, whose _TIME part is the user's action). Without either a window asks for
// the focus on its own account, which a desktop may refuse.
#include <QByteArray>

class QWidget;

namespace qm::qt {

// The token this copy passes to the running one: on Wayland one the compositor gives for the
// user's action of lastInputSerial in this copy (the launcher's XDG_ACTIVATION_TOKEN is spent by
// then: Qt brings this copy's first window forward with it), on X11 the launcher's startup id;
// empty when there is none.
QByteArray activationTokenForAnotherCopy(quint32 lastInputSerial);

// Raises window and asks for the keyboard focus with token (empty: none). A window that has just
// been shown (justShown) is brought forward once the compositor has it on the screen.
void bringForward(QWidget& window, const QByteArray& token, bool justShown);

}  // namespace qm::qt
