#pragma once
// The running process and the command lines it starts. Texts and paths are UTF-8.
#include <string>

namespace qm::os {

// Runs the command line in the current directory: POSIX through /bin/sh -c, Windows through
// cmd.exe /c (its window hidden when hidden is true). With wait, returns the command's exit code
// (POSIX: 128 + the signal number when a signal ended it); without wait, 0 once it has started.
// -1 when it could not be started. The child inherits no held file.
int runCommand(const std::string& commandLine, bool wait, bool hidden);

// Absolute path of the running program.
std::string executablePath();

// The current directory without a trailing separator (the root directory gives "" on POSIX and
// "C:" on Windows, so that directory + separator + name is always right).
std::string currentDirectory();

long processId();

// '\\' on Windows, '/' elsewhere.
char pathSeparator();

}  // namespace qm::os
