#include "platform/qt/runtime/window_activation.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "core/log.h"
#include "platform/qt/host/wayland_globals.h"
#include "platform/qt/runtime/wayland_activation.h"
#include "platform/qt/runtime/x11_activation.h"

namespace qm::qt {
namespace {

// The most of the starting environment that is read (Linux caps it far below this in practice).
constexpr qint64 kEnvironmentLimit = 4 * 1024 * 1024;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The time of the user's action that a startup id carries ("..._TIME12345"), 0 when none.
quint32 startupIdTime(const QByteArray& id) {
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]{1,10})$"));
    const QRegularExpressionMatch match = time.match(QString::fromLatin1(id));
    return match.hasMatch() ? quint32(match.captured(1).toULongLong()) : 0;
}

void activateNow(QWidget& window, const QByteArray& token) {
    QWindow* native = window.windowHandle();
    if (native != nullptr && runsOnWayland()) {
        if (!activateWaylandWindow(*native, token))
            logMessage(LogLevel::Info, "window activation: the compositor offers no xdg-activation");
        return;
    }
    if (native != nullptr && onX11() && activateX11Window(*native, startupIdTime(token))) return;
    window.activateWindow();
}

// A variable of the environment the process was started with. Qt takes the launcher's startup id
// out of the environment as it starts (so that child processes do not reuse it); the kernel keeps
// the starting environment. A process that cannot read it asks the present one.
QByteArray startingEnvironment(const QByteArray& name) {
    QFile environ(QStringLiteral("/proc/self/environ"));
    if (!environ.open(QIODevice::ReadOnly)) return qgetenv(name.constData());
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : environ.read(kEnvironmentLimit).split('\0'))
        if (entry.startsWith(prefix)) return entry.mid(prefix.size());
    return {};
}

}  // namespace

QByteArray activationTokenForAnotherCopy(quint32 lastInputSerial) {
    if (runsOnWayland()) return waylandTokenForUserAction(lastInputSerial);
    if (onX11()) return startingEnvironment("DESKTOP_STARTUP_ID");
    return {};
}

void bringForward(QWidget& window, const QByteArray& token, bool justShown) {
    window.raise();
    QWindow* native = window.windowHandle();
    // A window shown all along may be unexposed (on a workspace out of sight): it is asked for now.
    if (native == nullptr || !justShown || native->isExposed()) {
        activateNow(window, token);
        return;
    }
    // Just shown (back from the tray): a compositor takes a request only for a window it shows,
    // which it does once the first frame has been drawn. The frame is drawn while the expose event
    // is handled; the request follows it on the same connection, after a queued call.
    auto* waiter = new QObject(native);
    QObject::connect(native, &QWindow::visibleChanged, waiter, [waiter](bool visible) {
        if (!visible) waiter->deleteLater();  // hidden again before it showed
    });
    struct ExposeFilter : QObject {
        QPointer<QWidget> window;
        QByteArray token;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
                if (window) {
                    QTimer::singleShot(0, window.data(), [window = window, token = token] {
                        if (window) activateNow(*window, token);
                    });
                }
                parent()->deleteLater();
            }
            return false;
        }
    };
    auto* filter = new ExposeFilter;
    filter->setParent(waiter);
    filter->window = &window;
    filter->token = token;
    native->installEventFilter(filter);
}

}  // namespace qm::qt
