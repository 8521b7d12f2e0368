/*
 * Sorts addresses by scheme and host, and passes the accepted ones to the desktop. openInSystem
 * asks systemMayOpen first, so a refused address ends in the log and returns false.
 */
#include "platform/qt/system_links.h"

#include <QDesktopServices>

#include "core/log.h"

namespace qm::qt {

bool systemMayOpen(const QUrl& address) {
    if (!address.isValid()) return false;
    // QUrl keeps schemes in lower case.
    const QString scheme = address.scheme();
    // A web address needs a host: one that holds just a path is refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !address.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

bool openInSystem(const QUrl& address) {
    if (!systemMayOpen(address)) {
        logMessage(LogLevel::Info, "system links: not handed to the system (scheme \"" +
                                       address.scheme().toStdString() + "\"): " +
                                       address.toString(QUrl::RemoveUserInfo).left(200).toStdString());
        return false;
    }
    return QDesktopServices::openUrl(address);
}

}  // namespace qm::qt
