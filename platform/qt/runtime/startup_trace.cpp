/*
 * Writes timestamped start-up steps to standard error when an environment variable turns them on.
 */
#include "platform/qt/runtime/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qm::qt {

namespace {

bool traceEnabled() {
    // Worked out on the first call only, so later changes to the variable have no effect.
    static const bool enabled = [] {
        const char* value = std::getenv("QUILLMERE_STARTUP_TRACE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

}  // namespace

void traceStartupStep(std::string_view step, std::string_view detail) {
    if (!traceEnabled()) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // The views need not be null-terminated, hence the explicit lengths; 1700000000000042
    // microseconds print as 1700000000.000042.
    std::fprintf(stderr, "startup-trace %lld.%06lld %.*s%s%.*s\n", micros / 1000000, micros % 1000000,
                 static_cast<int>(step.size()), step.data(), detail.empty() ? "" : " ",
                 static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
}

}  // namespace qm::qt
