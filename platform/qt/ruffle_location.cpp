#include "platform/qt/ruffle_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "tools/ruffle/ruffle_build_dir.h"

namespace qm::qt {

QString ruffleDirectory() {
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/ruffle"),
        qEnvironmentVariable("QUILLMERE_RUFFLE_DIR"),
        QStringLiteral(QM_RUFFLE_BUILD_DIR),
    };
    for (const QString& dir : candidates) {
        if (!dir.isEmpty() && QFileInfo(QDir(dir).filePath(QStringLiteral("ruffle.js"))).isFile())
            return QDir(dir).absolutePath();
    }
    return {};
}

}  // namespace qm::qt
