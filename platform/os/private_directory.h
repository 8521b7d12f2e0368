#pragma once
// Whether a directory is this account's own: the one test for keeping the client's files (the
// update information, the banners, the download, the script, the update lock) beside the program.
#include <string>

namespace qm::os {

// True when the directory belongs to this account or to the administrator (root) and no other
// account can write to it: on POSIX neither group nor others may write (an access-control entry
// for another account shows as a group write permission too). False for anything else, a missing
// path or a file included. Another account that could write there could plant files the client
// would then read back (an update information, a banner movie).
bool directoryIsPrivate(const std::string& path);

}  // namespace qm::os
