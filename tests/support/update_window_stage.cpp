// UpdateWindow on its own, for the end-to-end screen-reader test. The client never opens it on
// Linux (an update this build cannot install is told, not offered), so this program opens it the
// way the client's update check does: the real Qt runtime loads the declared form modally, and every
// event goes to the client's own handlers. Only the download is a stand-in: it reports 2 of 3
// bytes, so the one-second timer's handler puts the bar at 67 (the nearest whole percent).
// Ends when the window is closed ("取消" or the close box), with code 0.
#include <memory>

#include <QApplication>

#include "app/event_wiring.h"
#include "core/client.h"
#include "core/settings.h"
#include "platform/qt/runtime/qt_runtime.h"
#include "platform/qt/runtime/qt_translations.h"
#include "platform/qt/window/ui_fonts.h"
#include "tests/support/fake_download_service.h"
#include "update/update_window.h"

namespace {

char programName[] = "quillmere";
char* fixedArguments[] = {programName, nullptr};
int fixedArgumentCount = 1;

}  // namespace

int main() {
    QApplication app(fixedArgumentCount, fixedArguments);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    qm::qt::installClientFonts();
    qm::qt::installChineseTranslations();

    qm::qt::QtRuntime runtime;
    qm::test::FakeDownloadService downloads;
    downloads.transferredBytes = 2;
    qm::Client client{runtime, downloads, qm::loadSettings(), {}};
    client.state.downloadTask = std::make_unique<qm::TaskCell>();
    client.state.totalBytes = 3.0;
    runtime.setEventSink([&client](const qm::Event& event) { return qm::dispatchEvent(client, event); });

    runtime.loadWindow(qm::updateWindowForm(), true);  // returns once the window is gone
    return 0;
}
