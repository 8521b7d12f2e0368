/*
 * Returns, as an absolute path, the first candidate folder that holds ruffle.js as a regular file;
 * the program's data folder comes before the environment variable, and empty candidates are
 * skipped.
 */
#include "platform/qt/ruffle_location.h"

#include <QDir>
#include <QFileInfo>

#include "platform/qt/program_files.h"

namespace qm::qt {

QString ruffleDirectory() {
    const QString candidates[] = {
        QDir(programDataDirectory()).filePath(QStringLiteral("ruffle")),
        qEnvironmentVariable("QUILLMERE_RUFFLE_DIR"),
    };
    for (const QString& dir : candidates) {
        if (!dir.isEmpty() && QFileInfo(QDir(dir).filePath(QStringLiteral("ruffle.js"))).isFile())
            return QDir(dir).absolutePath();
    }
    return {};
}

}  // namespace qm::qt
