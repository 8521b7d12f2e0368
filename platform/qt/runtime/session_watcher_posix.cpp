#include <vector>

#include <QGuiApplication>
#include <QSessionManager>

#include "platform/qt/runtime/session_watcher.h"
#include "platform/window_runtime.h"

namespace qm::qt {
namespace {

std::vector<SessionWatcher>& watchers() {
    static std::vector<SessionWatcher> installed;
    return installed;
}

}  // namespace

void deliverSessionEndRequest() {
    // A copy: a watcher may install another one.
    const std::vector<SessionWatcher> current = watchers();
    for (const SessionWatcher& watcher : current) watcher(kQueryEndSession);
}

std::uintptr_t installSessionWatcher(QWidget*, SessionWatcher watcher) {
    static bool connected = false;
    if (!connected && qGuiApp != nullptr) {
        connected = true;
        // Direct: the request must be seen before the session manager's next message is handled.
        QObject::connect(
            qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp, [](QSessionManager&) { deliverSessionEndRequest(); },
            Qt::DirectConnection);
    }
    watchers().push_back(std::move(watcher));
    return 0;
}

}  // namespace qm::qt
