#include "platform/qt/runtime/display_connection.h"

#include <cstdio>
#include <cstdlib>

#include <QtGlobal>

namespace qm::qt {
namespace {

QtMessageHandler outerHandler = nullptr;

void handleWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's own words (several lines, naming its plugins) stay in the log for a closer look.
    if (outerHandler != nullptr) outerHandler(type == QtFatalMsg ? QtInfoMsg : type, context, message);
    if (type != QtFatalMsg) return;
    std::fwrite(kNoDisplayMessage.data(), 1, kNoDisplayMessage.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(nullptr);
    // Nothing has started yet that would need an orderly end.
    std::_Exit(kNoDisplayExitCode);
}

}  // namespace

void beginDisplayConnection() { outerHandler = qInstallMessageHandler(handleWhileConnecting); }

void displayConnected() { qInstallMessageHandler(outerHandler); }

}  // namespace qm::qt
