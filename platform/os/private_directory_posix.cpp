// POSIX: the owner and the permission bits of the directory itself (the link, if the path is one,
// is followed: what counts is the directory the files would land in).
#include "platform/os/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qm::os {

bool directoryIsPrivate(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const bool ownedByUs = info.st_uid == ::geteuid() || info.st_uid == 0;
    // With an access-control list the group bits are its mask: a write entry for anyone shows there.
    return ownedByUs && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace qm::os
