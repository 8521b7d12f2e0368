#include "platform/qt/runtime/qt_log.h"

#include <QString>
#include <QtGlobal>

#include <cstring>
#include <string>

#include "core/log.h"

namespace qm::qt {
namespace {

LogLevel levelOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return LogLevel::Debug;
        case QtInfoMsg: return LogLevel::Info;
        case QtWarningMsg: return LogLevel::Warning;
        case QtCriticalMsg:
        case QtFatalMsg: return LogLevel::Error;  // Qt ends the program after a fatal message
    }
    return LogLevel::Error;
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const LogLevel level = levelOf(type);
    if (!logEnabled(level)) return;
    std::string text;
    // Messages of a named category (e.g. "js" for a page's console) say where they come from.
    if (context.category != nullptr && std::strcmp(context.category, "default") != 0)
        text.append(context.category).append(": ");
    text.append(message.toStdString());
    logMessage(level, text);
}

}  // namespace

void routeQtMessagesToLog() { qInstallMessageHandler(handleQtMessage); }

}  // namespace qm::qt
