#pragma once
// Another local account for tests of what one account can do to another's files. Tests run as
// root; a forked child becomes this account for good, so no account needs to be created (or
// removed): a user and group id that no account of the machine has is all the kernel checks.
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace qm::test {

inline constexpr uid_t kOtherAccountId = 61234;

// In a forked child: drops root and every group and becomes the other account. False when the
// system refuses (the tests then fail: they need root to act as two accounts).
inline bool becomeOtherAccount() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherAccountId, kOtherAccountId, kOtherAccountId) == 0 &&
           ::setresuid(kOtherAccountId, kOtherAccountId, kOtherAccountId) == 0;
}

}  // namespace qm::test
