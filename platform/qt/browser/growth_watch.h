#pragma once
// Watches the files the engine writes a download into and says as soon as one of them has grown past
// a limit: each write the engine makes is seen as it happens (inotify, through QFileSystemWatcher),
// not at the engine's next progress report a second later, so a download at loopback speed is
// stopped within a few of its writes of the limit.
#include <functional>

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>

namespace qm::qt {

class GrowthWatch : public QObject {
public:
    // `over` runs once, the first time a watched file is larger than `limit` bytes.
    GrowthWatch(qint64 limit, std::function<void()> over, QObject* parent);

    // Watches the files of `folder` whose names start with `prefix`, those there now and those that
    // appear later. A file counts only as it grows: one that is already larger when first seen and
    // does not grow (an old file of another run) is no download passing the limit.
    void watch(const QString& folder, const QString& prefix);
    // Watches one file, by the same rule.
    void watchFile(const QString& path);

private:
    void scan();
    void check(const QString& path);

    qint64 limit_;
    std::function<void()> over_;
    bool told_ = false;
    QFileSystemWatcher watcher_;
    struct Place {
        QString folder, prefix;
    };
    QList<Place> places_;
    QHash<QString, qint64> firstSizes_;  // each file's size when first seen
};

}  // namespace qm::qt
