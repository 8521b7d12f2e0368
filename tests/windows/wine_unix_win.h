#pragma once
// What the Windows tests can only do from the Unix side under Wine, through Unix programs a Wine
// program can start. Wine takes a file's owner from the Unix file owner: the Unix user that runs
// Wine is this account, and any other Unix user shows as ANONYMOUS LOGON (S-1-5-7); another owner
// set through Win32 is accepted but not stored. Wine 8 makes no link through CreateSymbolicLinkW,
// but shows a Unix symbolic link as a reparse point.
#include <filesystem>

namespace qm::test::win {

// The same id as the POSIX tests' other account: no account of the machine has it.
inline constexpr int kOtherUnixAccountId = 61234;

// Makes the file or folder another account's and waits until Windows reports the new owner. False
// when that could not be done (not under Wine, or not as root).
bool giveToAnotherAccount(const std::filesystem::path& path);

// Makes `link` a symbolic link to `target` and waits until it is there. False when that could not
// be done (not under Wine).
bool makeUnixSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Removes such a link itself and waits until it is gone. Under Wine, RemoveDirectoryW on it (and
// delete-on-close of a handle opened on the reparse point) removes the folder it leads to instead
// and leaves the link behind.
bool removeUnixSymbolicLink(const std::filesystem::path& link);

}  // namespace qm::test::win
