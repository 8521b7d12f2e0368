#include "platform/qt/runtime/end_signals.h"

namespace qm::qt {

// A Windows program with windows is asked to end through its windows (WM_QUERYENDSESSION,
// WM_CLOSE), which the session watcher and the close handling already follow.
void endOnTerminationSignals(std::function<void()>) {}

}  // namespace qm::qt
