// The rule a web view follows when its renderer has ended, on a clock of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/qt/web/renderer_crash_rule.h"

namespace qm::qt {
namespace {

constexpr std::int64_t kWindow = RendererCrashRule::kRepeatWindowMs;

struct Case {
    const char* what;
    std::vector<std::int64_t> crashesAtMs;
    std::vector<CrashAction> expected;
};

TEST(RendererCrashRule, ReloadsOnceByItselfAndWaitsForTheUserWhenTheCrashRepeats) {
    const std::vector<Case> cases = {
        {"a first crash, even at time 0", {0}, {CrashAction::ReloadNow}},
        {"a second one soon after", {5000, 8000}, {CrashAction::ReloadNow, CrashAction::WaitForUser}},
        {"just inside the window", {0, kWindow - 1}, {CrashAction::ReloadNow, CrashAction::WaitForUser}},
        {"a window apart", {0, kWindow}, {CrashAction::ReloadNow, CrashAction::ReloadNow}},
        // Killed every 3 s: only the first reloads by itself, and quiet must last a whole window
        // after the last crash before one reloads by itself again.
        {"a kill every 3 s",
         {0, 3000, 6000, 9000, 9000 + kWindow - 1, 9000 + 2 * kWindow},
         {CrashAction::ReloadNow, CrashAction::WaitForUser, CrashAction::WaitForUser, CrashAction::WaitForUser,
          CrashAction::WaitForUser, CrashAction::ReloadNow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererCrashRule rule;
        std::vector<CrashAction> actions;
        for (const std::int64_t at : c.crashesAtMs) actions.push_back(rule.onRendererEnd(RendererEnd::Abnormal, at));
        EXPECT_EQ(actions, c.expected);
    }
}

TEST(RendererCrashRule, ANormalEndAsksForNothingAndDoesNotCountAsACrash) {
    RendererCrashRule rule;
    EXPECT_EQ(rule.onRendererEnd(RendererEnd::Normal, 0), CrashAction::None);
    EXPECT_EQ(rule.onRendererEnd(RendererEnd::Abnormal, 1000), CrashAction::ReloadNow);
    EXPECT_EQ(rule.onRendererEnd(RendererEnd::Normal, 2000), CrashAction::None);
    EXPECT_EQ(rule.onRendererEnd(RendererEnd::Abnormal, 3000), CrashAction::WaitForUser);
}

}  // namespace
}  // namespace qm::qt
