#pragma once
// What a web view does when the engine's process that draws its page (its renderer) has ended:
// a crash, a kill, the out-of-memory killer. Plain C++ with the clock passed in, so the rule is
// tested without the engine; the views carry it out.
//
// The first crash reloads the page by itself. A crash less than kRepeatWindowMs after the one
// before (a page that crashes its renderer, a system short of memory) waits for the user's
// 重新加载 instead: at most one reload by itself per window, so no reload ever loops. A renderer
// that ended normally (its page was closed) asks for nothing.
#include <cstdint>
#include <optional>

namespace qm::qt {

enum class RendererEnd { Normal, Abnormal };
enum class CrashAction { None, ReloadNow, WaitForUser };

class RendererCrashRule {
public:
    static constexpr std::int64_t kRepeatWindowMs = 30000;

    CrashAction onRendererEnd(RendererEnd end, std::int64_t nowMs) {
        if (end == RendererEnd::Normal) return CrashAction::None;
        const bool repeated = lastCrashMs_ && nowMs - *lastCrashMs_ < kRepeatWindowMs;
        lastCrashMs_ = nowMs;
        return repeated ? CrashAction::WaitForUser : CrashAction::ReloadNow;
    }

private:
    std::optional<std::int64_t> lastCrashMs_;
};

}  // namespace qm::qt
