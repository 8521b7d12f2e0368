#pragma once
// Self-replacement: once the installer is downloaded and its signature checks out, a short script
// ends the client, removes its executable and any old installer, renames the download to
// "setup.exe", starts it and deletes itself.
#include <optional>
#include <string>
#include <string_view>

#include "core/client.h"

namespace qm {

inline constexpr std::string_view kWindowsScriptName = "5update.bat";
inline constexpr std::string_view kPosixScriptName = "5update.sh";

// The batch script's text, lines joined by CR LF, none after the last; nullopt when the executable
// name cannot be written into the script safely.
std::optional<std::string> windowsReplacementScript(std::string_view exeFileName);
// The equivalent /bin/sh script; it ends the process `processId`.
std::optional<std::string> posixReplacementScript(std::string_view exeFileName, long processId);

void runReplacementScript(Client& client);

}  // namespace qm
