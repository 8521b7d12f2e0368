/*
 * Stores zoom factors in an INI file, one group per browser and origin, holding the factor and the
 * time it was chosen. Reading and writing both build the group name through keyOf(), so a change
 * there orphans the stored entries; an address without an origin is neither looked up nor stored.
 */
#include "platform/qt/browser/zoom_memory.h"

#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "core/log.h"
#include "platform/net/url_origin.h"

namespace qm::qt {

namespace {

constexpr double kMinZoom = 0.25, kMaxZoom = 5.0;

QString zoomFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("zoom.ini"));
}

// The group name of a browser's origin: the browser's name and the origin, percent-encoded so that
// no INI character of them ("/", ":") stands for anything.
QString keyOf(const QString& browser, const QUrl& address) {
    const auto origin = net::urlOrigin(address.toString(QUrl::FullyEncoded).toStdString());
    if (!origin) return {};
    // The encoded text is pure ASCII, so fromLatin1 loses nothing. An unencoded slash would split
    // the key into nested groups, and childGroups() would list only the first part.
    return QString::fromLatin1(QUrl::toPercentEncoding(browser + QLatin1Char(' ') + QString::fromStdString(*origin)));
}

}  // namespace

double rememberedZoom(const QString& browser, const QUrl& address) {
    const QString file = zoomFile(), key = keyOf(browser, address);
    if (file.isEmpty() || key.isEmpty()) return 1.0;
    QSettings settings(file, QSettings::IniFormat);
    bool ok = false;
    const double factor = settings.value(key + QStringLiteral("/factor")).toDouble(&ok);
    return ok && std::isfinite(factor) && factor >= kMinZoom && factor <= kMaxZoom ? factor : 1.0;
}

bool rememberZoom(const QString& browser, const QUrl& address, double factor) {
    const QString file = zoomFile(), key = keyOf(browser, address);
    if (file.isEmpty() || key.isEmpty()) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    // A factor of 0.9995 counts as 100 %, 1.01 does not. Removing the key drops the whole group,
    // factor and time together.
    if (std::abs(factor - 1.0) < 0.001) {
        settings.remove(key);
    } else {
        settings.setValue(key + QStringLiteral("/factor"), factor);
        settings.setValue(key + QStringLiteral("/chosen"), QDateTime::currentSecsSinceEpoch());
        // The oldest choices give way to keep the file small.
        QStringList sites = settings.childGroups();
        // Usually one round, from 201 groups to 200. A group without a time reads as 0 and so goes
        // before the dated ones.
        while (sites.size() > kMaxZoomSites) {
            const auto oldest = std::min_element(sites.begin(), sites.end(), [&](const QString& a, const QString& b) {
                return settings.value(a + QStringLiteral("/chosen")).toLongLong() <
                       settings.value(b + QStringLiteral("/chosen")).toLongLong();
            });
            settings.remove(*oldest);
            sites.erase(oldest);
        }
    }
    // QSettings writes lazily, so status() can tell whether the file was written only after
    // sync().
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        logMessage(LogLevel::Warning, "browser: the text size could not be kept in " + file.toStdString());
        return false;
    }
    return true;
}

}  // namespace qm::qt
