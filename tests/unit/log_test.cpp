/*
 * Checks how a log level is found by name and how the threshold filters logMessage. The threshold
 * stays set between calls, so the second test chooses it anew for each message and leaves it at
 * Error for whatever runs next.
 */
#include "core/log.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Log, LevelsAreNamedInAnyLetterCase) {
    // The whole name has to match: "DEBUG" is found, but the short form "warn" and "debug " with a
    // trailing blank give nullopt.
    const struct {
        const char* name;
        std::optional<LogLevel> level;
    } cases[] = {
        {"error", LogLevel::Error}, {"warning", LogLevel::Warning}, {"info", LogLevel::Info},
        {"debug", LogLevel::Debug}, {"DEBUG", LogLevel::Debug},     {"Warning", LogLevel::Warning},
        {"", std::nullopt},         {"warn", std::nullopt},         {"debug ", std::nullopt},
        {"verbose", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(logLevelNamed(c.name), c.level) << '"' << c.name << '"';
}

// Only what passes the threshold reaches standard error, one prefixed line per message.
TEST(Log, AMessageIsWrittenOnlyWhenItsLevelPassesTheThreshold) {
    // Captures standard error around a single message, so an empty result means the message was
    // dropped.
    const auto written = [](LogLevel threshold, LogLevel level) {
        setLogThreshold(threshold);
        testing::internal::CaptureStderr();
        logMessage(level, "the message");
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(written(LogLevel::Error, LogLevel::Error), "quillmere: error: the message\n");
    EXPECT_EQ(written(LogLevel::Error, LogLevel::Warning), "");
    EXPECT_EQ(written(LogLevel::Warning, LogLevel::Warning), "quillmere: warning: the message\n");
    EXPECT_EQ(written(LogLevel::Info, LogLevel::Debug), "");
    EXPECT_EQ(written(LogLevel::Debug, LogLevel::Debug), "quillmere: debug: the message\n");
    EXPECT_EQ(written(LogLevel::Debug, LogLevel::Error), "quillmere: error: the message\n");
    setLogThreshold(LogLevel::Error);
}

}  // namespace
}  // namespace qm
