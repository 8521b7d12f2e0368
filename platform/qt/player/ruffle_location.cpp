#include "platform/qt/player/ruffle_location.h"

#include <QDir>
#include <QFileInfo>

#include "platform/qt/host/program_files.h"

namespace qm::qt {

QString ruffleDirectory() {
    const QString candidates[] = {
        QDir(programDataDirectory()).filePath(QStringLiteral("ruffle")),
        qEnvironmentVariable("QUILLMERE_RUFFLE_DIR"),
    };
    // The player's code runs in every player page: only from a folder no other account can write.
    for (const QString& dir : candidates) {
        if (!dir.isEmpty() && QFileInfo(QDir(dir).filePath(QStringLiteral("ruffle.js"))).isFile() &&
            isTrustedDataFolder(dir))
            return QDir(dir).absolutePath();
    }
    return {};
}

}  // namespace qm::qt
