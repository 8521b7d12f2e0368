#pragma once
// How a published version stands against the client's own, for the words the update uses.
#include <string_view>

namespace qm {

enum class VersionOrder {
    Newer,      // the published version is later than the own one
    Older,      // earlier
    Same,       // the same numbers written differently ("1.5" and "1.5.0", "1.05")
    Unordered,  // not both dotted numbers ("1.6-beta2"): no order is claimed
};

// Compares dotted numeric versions number by number ("1.10" is later than "1.9"); a missing
// number counts as 0. Numbers of any length compare without overflow.
VersionOrder compareVersions(std::string_view published, std::string_view own);

}  // namespace qm
