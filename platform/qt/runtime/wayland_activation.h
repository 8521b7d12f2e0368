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

// While it lives, notes the serial of the user's last key press, button press or focus change in
// this program (a compositor issues a token on behalf of such an action). Nothing where the
// platform is not Wayland.
class WaylandInputWatch {
public:
    WaylandInputWatch();
    ~WaylandInputWatch();
    WaylandInputWatch(const WaylandInputWatch&) = delete;
    WaylandInputWatch& operator=(const WaylandInputWatch&) = delete;
    // Handles what the compositor has said to the watch meanwhile (a keyboard or pointer that
    // appears, the user's presses); call it now and then while the watch lives.
    void poll();
    // The last serial seen so far; 0 when none.
    quint32 lastSerial();

    struct Parts;  // the seat, keyboard and pointer of the program's own, on a queue of its own

private:
    Parts* parts_ = nullptr;
};

// A token for another program to come forward with, given on behalf of the user's action of that
// serial; empty when the compositor gives none (within a few round trips) or there is no serial.
QByteArray waylandTokenForUserAction(quint32 serial);

}  // namespace qm::qt
