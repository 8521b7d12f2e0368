#pragma once
// Another local account for tests of what one account can do to another's files. Tests run as
// root; a forked child becomes this account for good, so no account needs to be created (or
// removed): a user and group id that no account of the machine has is all the kernel checks.
#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

inline constexpr uid_t kOtherAccountId = 61234;

// In a forked child: drops root and every group and becomes the other account. False when the
// system refuses (the tests then fail: they need root to act as two accounts).
inline bool becomeOtherAccount() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherAccountId, kOtherAccountId, kOtherAccountId) == 0 &&
           ::setresuid(kOtherAccountId, kOtherAccountId, kOtherAccountId) == 0;
}

// Runs act in a forked child that has become the other account and returns what act returned
// (0 to 254); -1 when the child could not become that account or did not end by itself.
inline int runAsOtherAccount(const std::function<int()>& act) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(becomeOtherAccount() ? act() : 255);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// True when act, run as the other account, succeeded.
inline bool otherAccountManages(const std::function<bool()>& act) {
    return runAsOtherAccount([&act] { return act() ? 0 : 1; }) == 0;
}

}  // namespace qm::test
