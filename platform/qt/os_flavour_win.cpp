#include "platform/qt/os_flavour.h"

namespace qm::qt {

std::string windowsDirectoryFallback() { return {}; }

ScriptDialect replacementScriptDialect() { return ScriptDialect::WindowsBatch; }

}  // namespace qm::qt
