#include "platform/qt/os_flavour.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace qm::qt {

std::string windowsDirectoryFallback() { return {}; }

ScriptDialect replacementScriptDialect() { return ScriptDialect::WindowsBatch; }

// A named pipe per user; QLocalServer::UserAccessOption gives it an access list of this user alone,
// so the pipe itself keeps other accounts out.
QString activationChannelName() {
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QString() : QStringLiteral("quillmere-activate-") + user;
}

bool peerIsSameUser(qintptr) { return true; }

}  // namespace qm::qt
