// POSIX: the owner and the permission bits of the directory itself (the link, if the path is one,
// is followed: what counts is the directory the files would land in).
#include "platform/os/private_directory.h"

#include <climits>
#include <cstdlib>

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

namespace {

// Every folder above an absolute path, up to the root: this account's or root's, and either
// closed to other accounts' writes or sticky.
bool foldersAboveAreSafe(std::string folder) {
    while (folder.size() > 1) {
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) return false;
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
        const bool ownedByUs = info.st_uid == ::geteuid() || info.st_uid == 0;
        const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (!ownedByUs || (othersMayWrite && (info.st_mode & S_ISVTX) == 0)) return false;
    }
    return true;
}

}  // namespace

bool directoryIsWritable(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool directoryPathIsPrivate(const std::string& path) {
    if (path.empty() || path.front() != '/' || !directoryIsPrivate(path)) return false;
    // Both the path as written (a folder on it that another account could rename takes every
    // link below with it) and the folder it leads to, through any link.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    const std::string real(resolved);
    std::free(resolved);
    return foldersAboveAreSafe(path) && foldersAboveAreSafe(real);
}

}  // namespace qm::os
