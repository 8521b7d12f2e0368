#pragma once
// The few answers of the runtime that differ by operating system.
#include <string>

#include "platform/system_services.h"

namespace qm::qt {

// What stands in for the Windows directory when "windir" is unset: Windows gives the empty text
// (the root of the current drive); POSIX gives a per-user directory with a "Temp" folder in it.
std::string windowsDirectoryFallback();

ScriptDialect replacementScriptDialect();

// Runs program in place of this process, with arguments and this environment; returns only when
// that failed.
void replaceProcess(const char* program, char** arguments);

}  // namespace qm::qt

#include <QString>
#include <QtGlobal>

class QLocalServer;

namespace qm::qt {

// Where the copies of the program run by this user meet (ActivationChannel): a name only this user
// can reach; empty when no such place can be had.
QString activationChannelName();
// True when the local socket's other end runs under this user's account (on Windows: and in this
// session). Both ends ask: the listening copy of the requester, the requester of the listener.
bool peerIsSameUser(qintptr socketDescriptor);
// Starts the server listening at the channel's name as its first and only owner. POSIX: a socket a
// killed copy left in the private directory is removed first. Windows: the pipe's first instance is
// made open to this account alone before the server adds its own, so a pipe of the name that
// another account or session made first is noticed and not joined. False when it cannot listen.
bool listenAsOwner(QLocalServer& server, const QString& name);

}  // namespace qm::qt
