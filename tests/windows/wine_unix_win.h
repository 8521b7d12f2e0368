#pragma once
// Another account's files and folders for the Windows tests. Wine takes a file's owner from the Unix
// file owner: the Unix user that runs Wine is this account, and any other Unix user shows as
// ANONYMOUS LOGON (S-1-5-7). Setting another owner through Win32 is accepted by Wine but not
// stored, so the file is given away through the Unix chown, which a Wine program can start.
#include <filesystem>

namespace qm::test::win {

// The same id as the POSIX tests' other account: no account of the machine has it.
inline constexpr int kOtherUnixAccountId = 61234;

// Makes the file or folder another account's and waits until Windows reports the new owner. False
// when that could not be done (not under Wine, or not as root).
bool giveToAnotherAccount(const std::filesystem::path& path);

}  // namespace qm::test::win
