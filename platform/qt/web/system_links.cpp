/*
 * Decides which addresses may leave the client and hands them to the desktop, mail addresses in
 * reduced form. openInSystem asks systemMayOpen first; a refused address is logged, a web address
 * goes out as it is, and a mail address goes through mailAddressToHandOn.
 */
#include "platform/qt/web/system_links.h"

#include <QDesktopServices>

#include "core/log.h"

namespace qm::qt {

bool systemMayOpen(const QUrl& address) {
    if (!address.isValid()) return false;
    // QUrl keeps schemes in lower case.
    const QString scheme = address.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !address.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

QUrl mailAddressToHandOn(const QUrl& address) {
    static const QStringList kKept{QStringLiteral("cc"), QStringLiteral("subject"), QStringLiteral("body")};
    QUrl handedOn = address;
    // Cleared first, so that an address with no kept field goes out without a query.
    handedOn.setQuery(QString());
    QStringList kept;
    // Fields stay as the page encoded them: only whole fields are dropped.
    for (const QString& field : address.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        // The name is decoded before it is compared, so "%62cc" counts as "bcc" and is dropped.
        const QString name = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toUtf8());
        if (kKept.contains(name, Qt::CaseInsensitive)) kept.append(field);
    }
    // "cc=a&bcc=b&Subject=c" leaves here as "cc=a&Subject=c", in the page's order.
    if (!kept.isEmpty()) handedOn.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return handedOn;
}

bool openInSystem(const QUrl& address) {
    if (!systemMayOpen(address)) {
        logMessage(LogLevel::Info, "system links: not handed to the system (scheme \"" +
                                       address.scheme().toStdString() + "\"): " +
                                       address.toString(QUrl::RemoveUserInfo).left(200).toStdString());
        return false;
    }
    if (address.scheme() == QLatin1String("mailto")) return QDesktopServices::openUrl(mailAddressToHandOn(address));
    return QDesktopServices::openUrl(address);
}

}  // namespace qm::qt
