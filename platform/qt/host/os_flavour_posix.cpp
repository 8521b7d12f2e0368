#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QStandardPaths>

#include "platform/qt/host/os_flavour.h"

namespace qm::qt {

std::string windowsDirectoryFallback() {
    // A per-user place that survives between runs (the lock file is found there by the next copy).
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(base + QStringLiteral("/Temp"));
    return QDir::cleanPath(base).toStdString();
}

ScriptDialect replacementScriptDialect() { return ScriptDialect::PosixShell; }

void replaceProcess(const char* program, char** arguments) { ::execv(program, arguments); }

// The user's runtime directory (XDG_RUNTIME_DIR; Qt checks it is the user's own with mode 0700),
// then a folder of the program's own in it, which must be a real directory of this user that no
// one else can enter.
QString activationChannelName() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return {};
    const QString dir = runtime + QStringLiteral("/quillmere");
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return dir + QStringLiteral("/activate");
}

bool peerIsSameUser(qintptr socketDescriptor) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == ::getuid();
}

bool listenAsOwner(QLocalServer& server, const QString& name) {
    // The directory is this user's alone: what lies there is a socket a killed copy left (this copy
    // holds the single-instance guard, so no other copy listens there).
    QLocalServer::removeServer(name);
    return server.listen(name);
}

}  // namespace qm::qt
