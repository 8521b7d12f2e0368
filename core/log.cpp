/*
 * Filters messages by level against one process-wide threshold and writes those that pass to
 * stderr. The same name table serves printing a level and, through logLevelNamed, reading one from
 * text.
 */
#include "core/log.h"

#include <atomic>
#include <cstdio>

namespace qm {
namespace {

// Atomic so that one thread may change it while others log; relaxed order is enough because no
// other data is published through it.
std::atomic<LogLevel> threshold{LogLevel::Error};

// Indexed by the LogLevel value, so the order must follow the enum.
constexpr std::string_view kLevelNames[] = {"error", "warning", "info", "debug"};

std::string_view nameOf(LogLevel level) { return kLevelNames[static_cast<int>(level)]; }

// Folds only the first text; the second must already be lowercase.
bool sameLettersIgnoringCase(std::string_view a, std::string_view lowercase) {
    if (a.size() != lowercase.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != lowercase[i]) return false;
    }
    return true;
}

}  // namespace

// Lower values are more severe: at threshold Warning (1), Error (0) passes and Info (2) does not.
bool logEnabled(LogLevel level) { return level <= threshold.load(std::memory_order_relaxed); }

void setLogThreshold(LogLevel level) { threshold.store(level, std::memory_order_relaxed); }

void logMessage(LogLevel level, std::string_view text) {
    if (!logEnabled(level)) return;
    const std::string_view name = nameOf(level);
    // One call per line: stdio locks the stream, so lines from several threads do not interleave.
    std::fprintf(stderr, "quillmere: %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(text.size()), text.data());
}

std::optional<LogLevel> logLevelNamed(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kLevelNames)); ++i)
        if (sameLettersIgnoringCase(name, kLevelNames[i])) return static_cast<LogLevel>(i);
    return std::nullopt;
}

}  // namespace qm
