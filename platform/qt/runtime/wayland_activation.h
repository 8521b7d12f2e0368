#pragma once
// xdg-activation on Wayland, which Qt 6.4 binds but never uses: the program's own few requests on
// Qt's connection to the compositor.
#include <QByteArray>

class QWindow;

namespace qm::qt {

// Asks the compositor to activate window (shown) with token; without a token, first asks the
// compositor for one of this program's own (a compositor may then only mark the window as wanting
// attention). False when the compositor has no xdg-activation or this build cannot speak it.
bool activateWaylandWindow(QWindow& window, const QByteArray& token);

}  // namespace qm::qt
