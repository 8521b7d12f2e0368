#pragma once
// The start-up's time on the network: a total that only waiting on the network uses up. Whatever
// the user spends in between (reading the update window shown at start, watching its download)
// leaves the later fetches their share.
#include <algorithm>
#include <chrono>

#include "platform/system_services.h"

namespace qm {

class NetworkBudget {
public:
    using Duration = std::chrono::steady_clock::duration;

    NetworkBudget(SystemServices& clock, Duration total) : clock_(clock), left_(total) {}

    // Runs one wait on the network: `fetch` gets the deadline that what is left allows from now,
    // and the time it took is taken off what is left.
    template <class Fetch>
    auto wait(Fetch&& fetch) {
        const NetworkDeadline start = clock_.networkClockNow();
        auto result = fetch(start + left_);
        left_ -= std::clamp(clock_.networkClockNow() - start, Duration::zero(), left_);
        return result;
    }

    Duration left() const { return left_; }

private:
    SystemServices& clock_;
    Duration left_;
};

}  // namespace qm
