/*
 * Resolves data files from the path of the running program: the installed data folder is used when
 * it exists on disk, otherwise the program's own folder. The folder check is repeated on each
 * call.
 */
#include "platform/qt/program_files.h"

#include <QDir>
#include <QFileInfo>

#include "platform/os/process.h"
#include "platform/qt/install_layout.h"

namespace qm::qt {

QString programDirectory() {
    return QFileInfo(QString::fromStdString(os::executablePath())).absolutePath();
}

QString installedDataDirectoryOf(const QString& programDir) {
    // cleanPath folds ".." steps in the text alone, without following symbolic links.
    const QString data = QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(QM_DATA_DIR_FROM_PROGRAM));
    return QFileInfo(data).isDir() ? data : QString();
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
