// The client's entry: the Qt application, the fonts, the settings, the web environment, the
// runtime and the download service, then the behaviour layer's entry.
#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/program.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/artwork.h"
#include "platform/net/curl_download_service.h"
#include "platform/qt/browser/download_manager.h"
#include "platform/qt/player/player_origin.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/runtime/display_connection.h"
#include "platform/qt/runtime/end_signals.h"
#include "platform/qt/runtime/qt_log.h"
#include "platform/qt/runtime/qt_runtime.h"
#include "platform/qt/runtime/qt_translations.h"
#include "platform/qt/runtime/session_bus_watch.h"
#include "platform/qt/runtime/startup_trace.h"
#include "platform/qt/web/web_view_drawing.h"
#include "platform/qt/window/icon_bytes.h"
#include "platform/qt/window/screen_fit.h"
#include "platform/qt/window/ui_fonts.h"
#include "ui/main_window_form.h"

namespace {

// The client reads no command line. Qt and Qt WebEngine would take their own switches from it
// (-reverse, -style, -platform, Chromium flags, ...), so they get this fixed list instead; the
// environment variables they read stay the way to tune the platform. The first word is also the
// X11 instance name of the windows (WM_CLASS), whatever the program file is called.
char programName[] = "quillmere";
char* fixedArguments[] = {programName, nullptr};
int fixedArgumentCount = 1;

}  // namespace

int main(int, char*[]) {
    qm::qt::traceStartupStep("entry");
    // Settings first: the log's level applies to Qt's messages from the start.
    qm::Settings settings = qm::loadSettings();
    qm::qt::routeQtMessagesToLog();
    if (const auto level = qm::logLevelNamed(settings.logLevel)) qm::setLogThreshold(*level);
    else qm::logMessage(qm::LogLevel::Error, "QUILLMERE_LOG: no level \"" + settings.logLevel +
                                                 "\"; use error, warning, info or debug");
    // Chromium's flags (and, as root on Linux, its sandbox switch) must be set before QApplication.
    qm::qt::prepareWebEngine();

    qm::qt::beginDisplayConnection();
    QApplication app(fixedArgumentCount, fixedArguments);
    qm::qt::displayConnected();
    qm::qt::traceStartupStep("application");
    // Before any window or the web engine: a window that would run off its screen at this scale
    // means starting again at a scale where it fits.
    {
        const qm::FormDecl mainForm = qm::mainWindowForm(settings);
        if (const auto factor = qm::qt::scaleFactorThatFits(QSize(mainForm.outerWidth, mainForm.outerHeight),
                                                            QPoint(mainForm.left, mainForm.top)))
            qm::qt::restartAtScale(*factor, fixedArguments);
        qm::qt::restoreScaleSetting();
    }
    // The window class (WM_CLASS "quillmere", "Quillmere": the desktop entry's StartupWMClass) and
    // the desktop entry's name let a task bar group the windows under the installed entry.
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillmere.Quillmere"));
    // Hiding the main window to the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto icon = qm::artwork::find("quillmere.ico");
    QApplication::setWindowIcon(qm::qt::iconFromBytes(qm::Bytes(icon.begin(), icon.end())));
    qm::qt::installClientFonts();
    qm::qt::traceStartupStep("fonts");
    // Before the web engine starts: it takes its language when it starts.
    qm::qt::installChineseTranslations();

    qm::qt::chooseWebViewDrawing();
    qm::qt::traceStartupStep("drawing");
    qm::qt::initWebEnvironment(QString::fromStdString(settings.contentBaseUrl));
    if (qm::qt::PlayerOrigin* origin = qm::qt::playerOrigin()) {
        origin->setMaxResponseBytes(qint64(std::min<quint64>(settings.playerResponseMaxBytes, quint64(INT64_MAX))));
        origin->setMaxRequestBytes(qint64(std::min<quint64>(settings.playerRequestMaxBytes, quint64(INT64_MAX))));
    }
    qm::qt::DownloadManager::setSizeLimit(qint64(std::min<quint64>(settings.maxDownloadBytes, quint64(INT64_MAX))));
    qm::qt::traceStartupStep("web environment");

    qm::qt::QtRuntime runtime;
#ifdef QM_WINDOWS_UPDATE_STAND_IN
    // Only the test build's second program has this: QUILLMERE_SIMULATE_WINDOWS_UPDATE names the file
    // that records the replacement script's command line in place of running it.
    if (const QString record = qEnvironmentVariable("QUILLMERE_SIMULATE_WINDOWS_UPDATE"); !record.isEmpty())
        runtime.standInForWindowsUpdate(record.toStdString());
#endif
    // From here on kill, Ctrl+C or a closed terminal end the client as 退出程序 does.
    qm::qt::endOnTerminationSignals([&runtime] { runtime.endProgram(0); });
    // And so does the loss of the display (the X server or the Wayland compositor gone) or of the
    // session bus.
    qm::qt::endWhenTheDisplayGoes([&runtime] { runtime.endProgram(0); });
    qm::qt::endWhenTheSessionBusGoes([&runtime] { runtime.endProgram(0); });
    // Told once the message loop runs: logins and settings would be lost in silence otherwise.
    if (const QStringList unwritable = qm::qt::unwritableWebStorage(); !unwritable.isEmpty()) {
        qm::logMessage(qm::LogLevel::Warning, "web profile: cannot write " + unwritable.join(QStringLiteral(", ")).toStdString());
        QTimer::singleShot(0, &app, [&runtime] {
            runtime.showNotice(qm::qt::kWebStorageUnwritableMessage, qm::kMessageBoxIconWarning, qm::qt::kWebStorageNoticeTitle);
        });
    }
    qm::CurlDownloadService downloads;
    // runClient ends the program itself (endProgram) once the message loop is over.
    return qm::runClient(runtime, downloads, std::move(settings));
}
