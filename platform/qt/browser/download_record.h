#pragma once
// The record of the downloads under way, in a file of the per-user data folder: for each, its
// folder and final name (its partial file is the name plus ".part", see download_manager.h), and
// the engine's hidden staging files (".org.chromium.Chromium.XXXXXX" in the data folder, where
// the engine keeps a download's bytes while the user is asked) that appeared as it started. A
// client that was killed (SIGKILL, a crash, a power cut) removes nothing as it ends: the next start
// reads the record, removes what it names, and starts a new one.
//
// The file is small and bounded (kMaxEntries entries, kMaxBytes read); every change writes it
// whole through a temporary file, so it is never half written. A record that cannot be written is
// logged once; the downloads go on.
#include <QHash>
#include <QString>
#include <QStringList>

namespace qm::qt {

class DownloadRecord {
public:
    static constexpr int kMaxEntries = 64;
    static constexpr qint64 kMaxBytes = 64 * 1024;
    // A staging file written less than this long ago may belong to another running browser.
    static constexpr qint64 kStagingQuietMs = 30000;

    struct Leftovers {
        QList<QPair<QString, QString>> downloads;  // folder, final name
        QStringList stagingFiles;                  // absolute paths
    };

    // path: the record file; stagingFolder: where the engine stages downloads (the data folder).
    DownloadRecord(QString path, QString stagingFolder);

    // What the record of an earlier run names (nothing when there is no record), then an empty record.
    Leftovers takeLeftovers();
    // A download begins: the staging files that appeared in the last moments, and that no other
    // download under way has, go with it.
    void begin(quint32 id);
    // The staging files that went with the download as it began.
    QStringList stagingOf(quint32 id) const { return entries_.value(id).staging; }
    // Its folder and name, once it has them.
    void name(quint32 id, const QString& folder, const QString& name);
    // It ended (completed, failed, cancelled, refused, or cancelled as the program ends): its staging
    // files that are still there are removed (the engine leaves them behind a cancelled download).
    void end(quint32 id);

    // The engine's staging files in folder, written within the last kStagingQuietMs or not.
    static QStringList stagingFiles(const QString& folder, bool recent);

private:
    struct Entry {
        QString folder, name;
        QStringList staging;
    };
    void write();

    QString path_;
    QString stagingFolder_;
    QHash<quint32, Entry> entries_;
    bool writeFailedTold_ = false;
};

}  // namespace qm::qt
