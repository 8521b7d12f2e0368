#pragma once
// A start-up trace for finding where the time before the home page goes: with the environment
// variable QUILLMERE_STARTUP_TRACE set (to anything but "0"), each step writes one line
//   startup-trace <seconds since the epoch, microseconds> <step>
// to standard error; otherwise a step costs one flag test. The epoch clock lets a benchmark line
// the steps up with its own time.time() and its server's log.
#include <string_view>

namespace qm::qt {

void traceStartupStep(std::string_view step, std::string_view detail = {});

}  // namespace qm::qt
