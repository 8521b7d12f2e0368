/*
 * Finds a smaller Qt scale at which a window fits its screen and replaces the process with a new
 * start at that scale. The environment carries the state across: a mark variable shows that the
 * restart has happened and holds the user's own setting until restoreScaleSetting puts it back.
 */
#include "platform/qt/window/screen_fit.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "core/log.h"
#include "platform/qt/host/os_flavour.h"

namespace qm::qt {

namespace {

// Set for the program started again, so that it is started again at most once; it holds the
// user's own QT_SCALE_FACTOR ("-" when there was none).
constexpr char kRestartedMark[] = "QUILLMERE_SCALE_FITTED";
constexpr char kNoSetting[] = "-";
// Kept a little below the exact fit: the frame and rounding to device pixels take a few.
constexpr double kMargin = 0.98;

// A setting that is missing, not a number or not positive counts as 1.
double scaleFactorSetting() {
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

}  // namespace

std::optional<double> scaleFactorThatFits(QSize outerSize, QPoint position) {
    QScreen* screen = QGuiApplication::screenAt(position);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || outerSize.isEmpty()) return std::nullopt;
    const QRect available = screen->availableGeometry();
    // At scale 2 with 640 x 512 available, a window of 800 x 600 has fit 0.8. Then 2 * 0.8 * 0.98
    // = 1.568 is rounded down to 1.56, and without a setting of the user's the result is 1.56 / 2
    // = 0.78.
    const double fit = std::min(double(available.width()) / outerSize.width(),
                                double(available.height()) / outerSize.height());
    const double scale = screen->devicePixelRatio();
    if (fit >= 1.0 || scale <= 1.0) return std::nullopt;
    const double wanted = std::max(1.0, std::floor(scale * fit * kMargin * 100.0) / 100.0);
    if (wanted >= scale) return std::nullopt;
    return scaleFactorSetting() * wanted / scale;
}

bool restartAtScale(double factor, char** arguments) {
    if (qEnvironmentVariableIsSet(kRestartedMark)) {
        logMessage(LogLevel::Warning, "screen: the window still does not fit at the smaller scale");
        return false;
    }
    // Has to come before the next line, which overwrites the user's value.
    qputenv(kRestartedMark, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR") : QByteArray(kNoSetting));
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'f', 4));
    logMessage(LogLevel::Info, "screen: the window would run off the screen; starting again at Qt scale factor " +
                                   QByteArray::number(factor, 'f', 4).toStdString());
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    replaceProcess(program.constData(), arguments);
    // Reached only when the process was not replaced, so the environment is put back for the
    // program that runs on.
    logMessage(LogLevel::Warning, "screen: could not start again at the smaller scale");
    restoreScaleSetting();
    return false;
}

void restoreScaleSetting() {
    if (!qEnvironmentVariableIsSet(kRestartedMark)) return;
    const QByteArray own = qgetenv(kRestartedMark);
    if (own == kNoSetting) {
        qunsetenv("QT_SCALE_FACTOR");
    } else {
        qputenv("QT_SCALE_FACTOR", own);
    }
    // Also lifts the once-only check in restartAtScale, so any fit check belongs before this call.
    qunsetenv(kRestartedMark);
}

}  // namespace qm::qt
