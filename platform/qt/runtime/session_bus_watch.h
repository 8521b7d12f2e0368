#pragma once
// The desktop session's message bus going away (its daemon ends with the session, where no session
// manager asks first): the client ends as 退出程序 does rather than live on in a session that is gone.
//   POSIX:   the D-Bus session bus's local "Disconnected" signal, which Qt passes on; a client
//            started without a session bus watches nothing.
//   Windows: there is no session bus; nothing to watch.
#include <functional>

namespace qm::qt {

// After QApplication: orderlyEnd runs on the UI thread, once, when the session bus is lost, and
// must end the process.
void endWhenTheSessionBusGoes(std::function<void()> orderlyEnd);

}  // namespace qm::qt
