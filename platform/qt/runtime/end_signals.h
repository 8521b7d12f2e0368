#pragma once
// Turns the requests to end that the system sends a program from outside into the program's
// orderly end, the same as 退出程序: the exit hook, the downloads cancelled and their partial
// files removed, the cookies written, exit code 0.
//   POSIX:   SIGTERM (kill, a Wayland logout, systemd), SIGINT (Ctrl+C) and SIGHUP (the terminal
//            or the session went away). The handler only writes to a pipe that the UI thread
//            watches; the end itself runs there, between two events. A second signal while that
//            end runs ends the process at once, with 128 + the signal's number, as a shell reports it.
//   Windows: a program with windows gets no such signals (the session end comes as window
//            messages, see session_watcher.h): nothing to install.
#include <functional>

namespace qm::qt {

// Installs the handlers once; orderlyEnd runs on the UI thread (the thread of QCoreApplication,
// which must exist) at the first signal and must end the process.
void endOnTerminationSignals(std::function<void()> orderlyEnd);

}  // namespace qm::qt
