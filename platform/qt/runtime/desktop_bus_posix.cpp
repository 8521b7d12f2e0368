/*
 * Asks the desktop over D-Bus whether it has a StatusNotifierItem tray, has it show notifications,
 * and judges from the environment whether windows can be minimised. Both bus functions first check
 * the session bus and turn an error or a missing reply into false, so callers need no error
 * handling of their own. Between calls only the last notification's id is kept.
 */
#include "platform/qt/runtime/desktop_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QStringList>

#include "core/log.h"
#include "platform/qt/host/wayland_globals.h"

namespace qm::qt {
namespace {

constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kNotificationsService[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";
// A desktop service that has not answered by then is taken as absent.
constexpr int kBusTimeoutMs = 2000;
// How long a notification stays, in milliseconds (the service's own default may be shorter).
constexpr int kNotificationShownMs = 15000;

// The desktops (XDG_CURRENT_DESKTOP words) whose Wayland compositors minimise windows.
const QStringList kMinimisingDesktops{QStringLiteral("GNOME"),    QStringLiteral("KDE"),
                                      QStringLiteral("XFCE"),     QStringLiteral("LXQt"),
                                      QStringLiteral("X-Cinnamon"), QStringLiteral("MATE"),
                                      QStringLiteral("Budgie"),   QStringLiteral("Unity")};

// The id the service gave the last notification shown; 0 asks for a new one. It has no lock:
// QtRuntime calls in on the UI thread.
uint previousNotification = 0;

}  // namespace

bool statusNotifierTrayPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService))) return false;
    QDBusInterface watcher(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
    watcher.setTimeout(kBusTimeoutMs);
    // A watcher can run with no host to draw the icons, so its presence alone is not enough. A
    // failed read gives an invalid QVariant, which toBool() turns into false.
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool showDesktopNotification(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface service(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                           QString::fromLatin1(kNotificationsService), bus);
    service.setTimeout(kBusTimeoutMs);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()}};
    // Notify takes its arguments by position and D-Bus type: the id to replace must go as uint and
    // the time shown as int, or the signature no longer matches.
    const QDBusReply<uint> reply =
        service.call(QStringLiteral("Notify"), QGuiApplication::applicationName(), previousNotification,
                     QStringLiteral("org.quillmere.Quillmere"), title, text, QStringList(), hints,
                     kNotificationShownMs);
    if (!reply.isValid()) {
        logMessage(LogLevel::Info, "desktop notification not shown: " + reply.error().message().toStdString());
        return false;
    }
    // Stored only after a valid reply, so a failed call leaves the older id for the next one to
    // replace.
    previousNotification = reply.value();
    logMessage(LogLevel::Info, "desktop notification \"" + title.toStdString() + "\": " + text.toStdString());
    return true;
}

bool desktopMinimisesWindows() {
    if (!runsOnWayland()) return true;
    // "ubuntu:GNOME" splits into two words, of which the second matches. An unset variable gives
    // an empty list and so false.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& desktop : desktops)
        if (kMinimisingDesktops.contains(desktop, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace qm::qt
