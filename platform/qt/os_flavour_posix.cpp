#include <QDir>
#include <QStandardPaths>

#include "platform/qt/os_flavour.h"

namespace qm::qt {

std::string windowsDirectoryFallback() {
    // A per-user place that survives between runs (the lock file is found there by the next copy).
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(base + QStringLiteral("/Temp"));
    return QDir::cleanPath(base).toStdString();
}

ScriptDialect replacementScriptDialect() { return ScriptDialect::PosixShell; }

}  // namespace qm::qt
