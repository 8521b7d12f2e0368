/*
 * Keeps a map from download id to folder, name and staging files, and rewrites the whole record
 * file from it when an entry changes. begin() claims staging files, name() adds the destination,
 * and end() deletes what is still staged and drops the entry. takeLeftovers() has to run before
 * them: it reads the file an earlier run left, which they would overwrite, and it empties the map.
 */
#include "platform/qt/browser/download_record.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/log.h"

namespace qm::qt {

namespace {

// The engine's staging names: the Chromium product name after a dot, then six random characters.
constexpr char kStagingPattern[] = ".org.chromium.Chromium.*";

// One line per fact: "D<TAB>folder<TAB>name" for a download, "S<TAB>path" for a staging file.
constexpr char kDownloadLine = 'D';
constexpr char kStagingLine = 'S';

}  // namespace

DownloadRecord::DownloadRecord(QString path, QString stagingFolder)
    : path_(std::move(path)), stagingFolder_(QDir(stagingFolder).absolutePath()) {}

// One scan split by age, so the two values of recent give complementary lists: a file modified 10
// s ago is listed for true, one modified 40 s ago for false. QDir::Hidden is needed because the
// names start with a dot.
QStringList DownloadRecord::stagingFiles(const QString& folder, bool recent) {
    QStringList found;
    const QDir dir(folder);
    const QDateTime quietSince = QDateTime::currentDateTime().addMSecs(-kStagingQuietMs);
    for (const QFileInfo& entry :
         dir.entryInfoList({QString::fromLatin1(kStagingPattern)}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if ((entry.lastModified() >= quietSince) == recent) found.append(entry.absoluteFilePath());
    }
    return found;
}

DownloadRecord::Leftovers DownloadRecord::takeLeftovers() {
    Leftovers leftovers;
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.read(kMaxBytes).split('\n');
        // Only the engine's staging files in the staging folder that nobody writes any more.
        const QStringList quiet = stagingFiles(stagingFolder_, false);
        for (const QByteArray& line : lines) {
            const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
            // The record ends with a newline, so its last piece is empty, has one field and
            // matches neither branch. A name with a slash is dropped, which keeps it directly in
            // its folder.
            if (fields.size() == 3 && fields[0] == QLatin1Char(kDownloadLine) && QDir::isAbsolutePath(fields[1]) &&
                !fields[2].isEmpty() && !fields[2].contains(QLatin1Char('/')) &&
                leftovers.downloads.size() < kMaxEntries) {
                leftovers.downloads.append({fields[1], fields[2]});
            } else if (fields.size() == 2 && fields[0] == QLatin1Char(kStagingLine) && quiet.contains(fields[1]) &&
                       !leftovers.stagingFiles.contains(fields[1])) {
                leftovers.stagingFiles.append(fields[1]);
            }
        }
    }
    entries_.clear();
    // The map is empty here, so this empties an existing record and creates none where there was
    // none. Once written, the returned value is the only list of the leftovers.
    if (QFileInfo::exists(path_)) write();
    return leftovers;
}

void DownloadRecord::begin(quint32 id) {
    if (entries_.size() >= kMaxEntries && !entries_.contains(id)) return;
    QStringList taken;
    // Without this, downloads starting within 30 s would share files and the end() of one would
    // delete the other's: if A holds a, and B starts 5 s later and sees a and b, B gets b alone.
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        if (it.key() != id) taken += it->staging;
    Entry& entry = entries_[id];
    for (const QString& staging : stagingFiles(stagingFolder_, true))
        if (!entry.staging.contains(staging) && !taken.contains(staging)) entry.staging.append(staging);
    write();
}

void DownloadRecord::name(quint32 id, const QString& folder, const QString& name) {
    if (entries_.size() >= kMaxEntries && !entries_.contains(id)) return;
    Entry& entry = entries_[id];
    entry.folder = QDir(folder).absolutePath();
    entry.name = name;
    write();
}

void DownloadRecord::end(quint32 id) {
    const auto found = entries_.constFind(id);
    if (found == entries_.cend()) return;
    for (const QString& staging : found->staging) {
        if (QFileInfo::exists(staging) && !QFile::remove(staging))
            logMessage(LogLevel::Warning, "download: cannot remove the engine's staging file " + staging.toStdString());
    }
    entries_.erase(found);
    write();
}

void DownloadRecord::write() {
    QByteArray content;
    for (const Entry& entry : std::as_const(entries_)) {
        if (!entry.name.isEmpty())
            content += QByteArray(1, kDownloadLine) + '\t' + entry.folder.toUtf8() + '\t' + entry.name.toUtf8() + '\n';
        for (const QString& staging : entry.staging) content += QByteArray(1, kStagingLine) + '\t' + staging.toUtf8() + '\n';
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    // A failed open or short write stops before commit(), and QSaveFile then leaves the previous
    // record in place.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    if (!written && !writeFailedTold_) {
        writeFailedTold_ = true;
        logMessage(LogLevel::Warning, "download: the record of the downloads under way cannot be written to " +
                                          path_.toStdString() + "; a killed client leaves their partial files");
    }
}

}  // namespace qm::qt
