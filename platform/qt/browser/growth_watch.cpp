/*
 * Compares the sizes of watched files with a limit and calls back once when one has grown past it.
 * A folder notification leads to scan(), which takes up new matching files, and a file
 * notification to check().
 */
#include "platform/qt/browser/growth_watch.h"

#include <QDir>
#include <QFileInfo>

namespace qm::qt {

GrowthWatch::GrowthWatch(qint64 limit, std::function<void()> over, QObject* parent)
    : QObject(parent), limit_(limit), over_(std::move(over)) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { scan(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) { check(path); });
}

void GrowthWatch::watch(const QString& folder, const QString& prefix) {
    const Place place{QDir(folder).absolutePath(), prefix};
    places_.append(place);
    watcher_.addPath(place.folder);
    scan();
}

void GrowthWatch::watchFile(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    // Stored before check() runs, which would otherwise read 0 and count an old large file as
    // grown.
    if (!firstSizes_.contains(path)) firstSizes_.insert(path, QFileInfo(path).size());
    watcher_.addPath(path);
    check(path);
}

void GrowthWatch::scan() {
    for (const Place& place : std::as_const(places_)) {
        const QDir folder(place.folder);
        for (const QString& name : folder.entryList({place.prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
            const QString path = folder.filePath(name);
            if (!firstSizes_.contains(path)) firstSizes_.insert(path, QFileInfo(path).size());
            if (!watcher_.files().contains(path)) watcher_.addPath(path);
            check(path);
        }
    }
}

void GrowthWatch::check(const QString& path) {
    if (told_) return;
    const QFileInfo file(path);
    if (!file.exists()) {
        watcher_.removePath(path);
        return;
    }
    // With a limit of 100, a file first seen at 150 trips at 151, one first seen at 20 trips at
    // 101.
    if (file.size() <= limit_ || file.size() <= firstSizes_.value(path)) return;
    // Set first, so that a check made from within over_() cannot call it again.
    told_ = true;
    over_();
}

}  // namespace qm::qt
