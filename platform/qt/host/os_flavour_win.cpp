#include "platform/qt/host/os_flavour.h"

#include <process.h>

#include <QLocalServer>
#include <QStandardPaths>
#include <QtGlobal>

#include "platform/os/activation_pipe.h"

namespace qm::qt {

std::string windowsDirectoryFallback() { return {}; }

ScriptDialect replacementScriptDialect() { return ScriptDialect::WindowsBatch; }

// Pipe names are one namespace for the whole machine: the name carries this account's SID and
// session, and the pipe's first instance is made open to this account alone (os/activation_pipe.h).
QString activationChannelName() { return QString::fromStdString(os::activationPipeName()); }

bool peerIsSameUser(qintptr socketDescriptor) { return os::pipePeerIsThisAccount(std::intptr_t(socketDescriptor)); }

bool listenAsOwner(QLocalServer& server, const QString& name) {
    const std::intptr_t first = os::createFirstActivationPipe(name.toStdString());
    if (first == 0) return false;  // someone made the pipe before: it is not this copy's
    const bool listening = server.listen(name);
    // The server's own instances now hold the name, under the access list the first one set.
    os::closeActivationPipe(first);
    return listening;
}

// The C library's exec starts the program and ends this process (Windows has no exec in place).
void replaceProcess(const char* program, char** arguments) { ::_execv(program, arguments); }

}  // namespace qm::qt
