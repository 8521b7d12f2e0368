// POSIX: the owner and the permission bits of the directory itself (the link, if the path is one,
// is followed: what counts is the directory the files would land in), and for a private path every
// folder and link on the way to it.
#include "platform/os/private_directory.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <string>
#include <vector>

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

bool ownedByUsOrRoot(const struct stat& info) { return info.st_uid == ::geteuid() || info.st_uid == 0; }

// A folder on the way to a private one: this account's or root's, and either closed to other
// accounts' writes or sticky (nobody renames another's entry there, as in /tmp).
bool safeToPassThrough(const struct stat& info) {
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return S_ISDIR(info.st_mode) && ownedByUsOrRoot(info) && (!othersMayWrite || (info.st_mode & S_ISVTX) != 0);
}

// More links than this on one path is a loop (the kernel gives up at 40 as well).
constexpr int kMaxLinks = 40;

// Walks an absolute path as the kernel would, one name at a time from the root, and judges every
// step as it will be taken: each folder passed through must be safe, each link must be this
// account's or root's (another account could point its link elsewhere after the check), and ".."
// goes up from where the walk really is, not from the text. The folder reached is returned, with
// no link and no ".." left in it; nullopt when a step is unsafe or missing.
std::optional<std::string> walkSafely(const std::string& path) {
    std::deque<std::string> pending;
    const auto pushFront = [&pending](const std::string& text) {
        std::vector<std::string> names;
        for (std::size_t begin = 0; begin <= text.size();) {
            const std::size_t end = std::min(text.find('/', begin), text.size());
            if (end > begin) names.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        pending.insert(pending.begin(), names.begin(), names.end());
    };
    struct stat info {};
    if (::lstat("/", &info) != 0 || !safeToPassThrough(info)) return std::nullopt;
    std::string current = "/";
    pushFront(path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {  // the folder above was passed through on the way here
            current.erase(std::max<std::size_t>(current.find_last_of('/'), 1));
            continue;
        }
        const std::string next = current == "/" ? "/" + name : current + "/" + name;
        if (::lstat(next.c_str(), &info) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMaxLinks || !ownedByUsOrRoot(info)) return std::nullopt;
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
            const std::string to(target.data(), static_cast<std::size_t>(length));
            if (to.front() == '/') current.assign(1, '/');
            pushFront(to);
            continue;
        }
        if (!safeToPassThrough(info) && !pending.empty()) return std::nullopt;
        if (!S_ISDIR(info.st_mode)) return std::nullopt;
        current = next;
    }
    return current;
}

}  // namespace

bool directoryIsWritable(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool directoryPathIsPrivate(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    // The folder the walk reaches is judged itself as well: its parents were judged on the way.
    const auto reached = walkSafely(path);
    return reached && directoryIsPrivate(*reached);
}

}  // namespace qm::os
