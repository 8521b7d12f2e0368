#pragma once
// The few answers of the runtime that differ by operating system.
#include <string>

#include "platform/system_services.h"

namespace qm::qt {

// What stands in for the Windows directory when "windir" is unset: Windows gives the empty text
// (the root of the current drive); POSIX gives a per-user directory with a "Temp" folder in it.
std::string windowsDirectoryFallback();

ScriptDialect replacementScriptDialect();

}  // namespace qm::qt
