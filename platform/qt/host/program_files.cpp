/*
 * Finds the program's data by starting from the running executable's folder and taking a
 * compiled-in relative step to the data folder. That folder counts only if it exists and passes
 * the privacy check; otherwise data lookups fall back to the program's own folder. Nothing is
 * cached, so each call looks at the disk again.
 */
#include "platform/qt/host/program_files.h"

#include <QDir>
#include <QFileInfo>

#include "platform/os/private_directory.h"
#include "platform/os/process.h"
#include "platform/qt/host/install_layout.h"

namespace qm::qt {

QString programDirectory() {
    return QFileInfo(QString::fromStdString(os::executablePath())).absolutePath();
}

bool isTrustedDataFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    return os::directoryPathIsPrivate(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toStdString());
}

QString installedDataDirectoryOf(const QString& programDir) {
    const QString data = QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(QM_DATA_DIR_FROM_PROGRAM));
    return QFileInfo(data).isDir() && isTrustedDataFolder(data) ? data : QString();
}

QString trustAnchorsFileFor(const QString& setting, const QString& programDir) {
    // An empty setting comes back as it is, so an empty result means either no setting or no
    // acceptable file.
    if (setting.isEmpty() || !QFileInfo(setting).isRelative()) return setting;
    const QDir program(programDir);
    const QString candidates[] = {
        program.filePath(setting),
        program.filePath(QStringLiteral("../share/quillmere/") + setting),
        program.filePath(QStringLiteral("../../share/quillmere/") + setting),
    };
    for (const QString& candidate : candidates) {
        // Cleaning folds the ".." steps: for a program in /opt/q/bin and the setting a.pem, the
        // second candidate becomes /opt/q/share/quillmere/a.pem.
        const QFileInfo file(QDir::cleanPath(candidate));
        if (file.isFile() && isTrustedDataFolder(file.absolutePath())) return file.filePath();
    }
    return {};
}

bool runsInstalled() { return !installedDataDirectoryOf(programDirectory()).isEmpty(); }

QString programDataDirectory() {
    const QString program = programDirectory();
    const QString installed = installedDataDirectoryOf(program);
    return installed.isEmpty() ? program : installed;
}

QString programDataFile(const QString& path) {
    if (path.isEmpty() || QFileInfo(path).isAbsolute()) return path;
    return QDir(programDataDirectory()).filePath(path);
}

}  // namespace qm::qt
