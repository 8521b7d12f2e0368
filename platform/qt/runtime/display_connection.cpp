#include "platform/qt/runtime/display_connection.h"

#include <cstdio>
#include <cstdlib>

#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "core/log.h"

namespace qm::qt {
namespace {

QtMessageHandler outerHandler = nullptr;

void forward(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (outerHandler != nullptr) outerHandler(type, context, message);
}

// What Qt says while it connects (a platform plugin that finds no server of its own, before the next
// is tried) waits here: once connected it is passed on as said; without a display it goes to the
// log as information under the one line that says what happened.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString message;
};
QList<HeldMessage>& heldMessages() {
    static QList<HeldMessage> held;
    return held;
}
constexpr qsizetype kMaxHeldMessages = 64;

void passOnHeld(bool asInformation) {
    const QList<HeldMessage> held = std::exchange(heldMessages(), {});
    for (const HeldMessage& entry : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, entry.category.constData());
        forward(asInformation ? QtInfoMsg : entry.type, context, entry.message);
    }
}

void handleWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (heldMessages().size() < kMaxHeldMessages)
            heldMessages().append({type, QByteArray(context.category ? context.category : ""), message});
        return;
    }
    // Qt's own words (several lines, naming its plugins) stay in the log for a closer look.
    passOnHeld(true);
    forward(QtInfoMsg, context, message);
    std::fwrite(kNoDisplayMessage.data(), 1, kNoDisplayMessage.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(nullptr);
    // Nothing has started yet that would need an orderly end.
    std::_Exit(kNoDisplayExitCode);
}

// The warnings the X11 and Wayland plugins of Qt 6 give right before they call exit(1).
constexpr const char* kDisplayGoneWarnings[] = {"The X11 connection broke", "The Wayland connection broke"};

std::function<void()>& displayGoneEnd() {
    static std::function<void()> end;
    return end;
}
bool displayGone = false;

// Should Qt's exit(1) still come (the orderly end processes events, and every look at the broken
// connection repeats the warning and the exit), the end the user asked for stands: no static
// destructors of the web engine, exit code 0.
void finishOrderlyEnd() {
    std::fflush(nullptr);
    std::_Exit(0);
}

void handleWhileConnected(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    forward(type, context, message);
    if (type != QtWarningMsg || displayGone) return;
    for (const char* warning : kDisplayGoneWarnings) {
        if (!message.startsWith(QLatin1String(warning))) continue;
        displayGone = true;
        std::atexit(finishOrderlyEnd);
        logMessage(LogLevel::Warning, "display: gone; ending as 退出程序 does");
        if (displayGoneEnd()) displayGoneEnd()();
        return;
    }
}

}  // namespace

void beginDisplayConnection() { outerHandler = qInstallMessageHandler(handleWhileConnecting); }

void displayConnected() {
    qInstallMessageHandler(handleWhileConnected);
    passOnHeld(false);
}

void endWhenTheDisplayGoes(std::function<void()> orderlyEnd) { displayGoneEnd() = std::move(orderlyEnd); }

}  // namespace qm::qt
