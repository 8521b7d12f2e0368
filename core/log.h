#pragma once
// Diagnostics: every message of the program goes through logMessage with a level. Only errors are
// shown until the threshold is raised (from the QUILLMERE_LOG setting, at start).
#include <optional>
#include <string_view>

namespace qm {

enum class LogLevel { Error, Warning, Info, Debug };

// Writes "quillmere: <level>: <text>" as one line to stderr when the level passes the threshold.
// Safe from any thread.
void logMessage(LogLevel level, std::string_view text);
bool logEnabled(LogLevel level);
void setLogThreshold(LogLevel threshold);

// "error", "warning", "info" or "debug", any letter case; anything else has no level.
std::optional<LogLevel> logLevelNamed(std::string_view name);

}  // namespace qm
