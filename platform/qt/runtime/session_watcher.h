#pragma once
// Notices that the desktop session is about to end and tells the watcher before anything else
// happens to the window.
//   Windows: subclasses the window's native procedure; the watcher sees every message code
//            (WM_QUERYENDSESSION is 17), then the message goes on to the replaced procedure.
//   POSIX:   the session manager's "commit data" request (XSMP save-yourself on X11) is reported
//            as kQueryEndSession; there is no window procedure to replace.
#include <cstdint>
#include <functional>

class QWidget;

namespace qm::qt {

using SessionWatcher = std::function<void(unsigned messageCode)>;

// Installs the watcher for the window. Returns the replaced native window procedure, 0 where the
// platform has none.
std::uintptr_t installSessionWatcher(QWidget* window, SessionWatcher watcher);

// Reports a session-end request to every installed watcher, exactly as the desktop's own request
// does. POSIX only has a use for it (tests, and desktops that signal the end in other ways).
void deliverSessionEndRequest();

}  // namespace qm::qt
