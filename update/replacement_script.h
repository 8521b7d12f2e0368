#pragma once
// Self-replacement: once the installer is downloaded and its signature checks out, a short batch
// script, written to a new file in the update's directory and run by its full path, ends the
// client, removes any old installer and renames the download to "setup.exe" (or, when that name
// cannot be freed, moves it as "setup.exe" into a folder of its own making), removes the client's
// executable (when the update works in the program's own directory), starts the installer it put in
// place, never another file, and deletes itself.
// Elsewhere than Windows a native client is never replaced by a Windows installer: no script runs.
#include <optional>
#include <string>
#include <string_view>

#include "core/client.h"

namespace qm {

inline constexpr std::string_view kWindowsScriptName = "5update.bat";

// How often the batch script tries to delete the killed client's executable, about a second apart.
// Mostly once is enough; a machine under heavy load (or a virus scanner reading the file) can keep
// it in use for seconds, and giving up means no update and no client until the user starts it again.
inline constexpr int kDeleteAttempts = 30;

// The batch script's text, lines joined by CR LF, none after the last. It first changes to
// `directory`, where every name it uses lives; with `replaceProgram` false it leaves the program
// file in place. nullopt when the directory or the executable name cannot be written into the
// script safely.
std::optional<std::string> windowsReplacementScript(std::string_view directory, std::string_view exeFileName,
                                                    bool replaceProgram);

void runReplacementScript(Client& client);

}  // namespace qm
