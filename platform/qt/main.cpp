// The client's entry: the Qt application, the fonts, the settings, the web environment, the
// runtime and the download service, then the behaviour layer's entry.
#include <QApplication>
#include <QString>

#include "app/program.h"
#include "core/settings.h"
#include "platform/artwork.h"
#include "platform/net/curl_download_service.h"
#include "platform/qt/icon_bytes.h"
#include "platform/qt/qt_runtime.h"
#include "platform/qt/ui_fonts.h"
#include "platform/qt/web_environment.h"

int main(int argc, char* argv[]) {
    // Chromium's flags (and, as root on Linux, its sandbox switch) must be set before QApplication.
    qm::qt::prepareWebEngine();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    // Hiding the main window to the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto icon = qm::artwork::find("quillmere.ico");
    QApplication::setWindowIcon(qm::qt::iconFromBytes(qm::Bytes(icon.begin(), icon.end())));
    qm::qt::installClientFonts();

    qm::Settings settings = qm::loadSettings();
    qm::qt::initWebEnvironment(QString::fromStdString(settings.contentBaseUrl));

    qm::qt::QtRuntime runtime;
    qm::CurlDownloadService downloads;
    // runClient ends the program itself (endProgram) once the message loop is over.
    return qm::runClient(runtime, downloads, std::move(settings));
}
