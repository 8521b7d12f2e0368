/*
 * Turns the loss of the D-Bus session connection into one call of the caller's callback.
 * endWhenTheSessionBusGoes makes a watch object and connects the bus's local signal to its slot,
 * which logs and then runs the callback. The application object must already exist, because it
 * owns the watch.
 */
#include "platform/qt/runtime/session_bus_watch.h"

#include <utility>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include "core/log.h"

namespace qm::qt {
namespace {

// Qt 6.4 connects D-Bus signals to slots only (no functor overload).
class SessionBusWatch : public QObject {
    Q_OBJECT
public:
    SessionBusWatch(std::function<void()> orderlyEnd, QObject* parent)
        : QObject(parent), orderlyEnd_(std::move(orderlyEnd)) {}

public slots:
    void disconnected() {
        // Set before the callback runs, so a second signal returns here even while orderlyEnd_ is
        // still working.
        if (std::exchange(ended_, true)) return;
        logMessage(LogLevel::Warning, "session bus: gone; ending as 退出程序 does");
        orderlyEnd_();
    }

private:
    std::function<void()> orderlyEnd_;
    bool ended_ = false;
};

}  // namespace

void endWhenTheSessionBusGoes(std::function<void()> orderlyEnd) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Returning here drops orderlyEnd without ever calling it.
    if (!bus.isConnected() || QCoreApplication::instance() == nullptr) return;
    auto* watch = new SessionBusWatch(std::move(orderlyEnd), QCoreApplication::instance());
    if (!bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                     QStringLiteral("Disconnected"), watch, SLOT(disconnected())))
        logMessage(LogLevel::Warning, "session bus: its loss cannot be watched");
}

}  // namespace qm::qt

#include "session_bus_watch_posix.moc"
