#include "platform/qt/os_flavour.h"

#include <process.h>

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

// The C library's exec starts the program and ends this process (Windows has no exec in place).
void replaceProcess(const char* program, char** arguments) { ::_execv(program, arguments); }

}  // namespace qm::qt
