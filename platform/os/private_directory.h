#pragma once
// Whether a directory is this account's own, and whether this account may write in it: the tests
// for keeping the client's files (the update information, the banners, the download, the script,
// the update lock) beside the program, and for saving a download.
#include <string>

namespace qm::os {

// True when the directory belongs to this account or to the administrator (root) and no other
// account can write to it: on POSIX neither group nor others may write (an access-control entry
// for another account shows as a group write permission too); on Windows its owner is this
// account, the Administrators group or SYSTEM, and its access-control list lets no one else add,
// remove or replace files in it, nor change the list or the owner. False for anything else, a
// missing path, a file or (on Windows) a link to a folder included. Another account that could write there could plant files the client
// would then read back (an update information, a banner movie).
bool directoryIsPrivate(const std::string& path);

// True when the directory is private (directoryIsPrivate) and no other account can take its place:
// on POSIX the path is walked as the kernel walks it, and every folder passed through belongs to
// this account or to root and either no other account may write to it or it is sticky (as /tmp
// is: nobody renames another's entry there), every link on the way is this account's or root's
// (another account could point its own link elsewhere later), and ".." goes up from where the walk
// is. On Windows the directory itself is checked. Where the client reads code or trust from a
// folder, the folder must pass this.
bool directoryPathIsPrivate(const std::string& path);

// True when this process may make files in the directory, as the system's own access check
// decides: on POSIX access() for writing and searching it (root passes wherever the kernel lets
// root write); on Windows AccessCheck of the folder's security descriptor against this process's
// token, so an access-control entry that allows or denies this account counts, as the file
// attributes alone would not show. False for a file, a missing path and the empty path.
bool directoryIsWritable(const std::string& path);

}  // namespace qm::os
