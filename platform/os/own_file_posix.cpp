// POSIX: the old name is opened with O_NOFOLLOW (a link is not opened at all) before it is
// unlinked, and the new file is made with O_CREAT | O_EXCL | O_NOFOLLOW, which fails on any name
// that appeared in between. Descriptors are close-on-exec.
#include "platform/os/own_file.h"
#include "platform/os/posix_open.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::os {
namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool copyAll(int from, int to) {
    std::vector<char> buffer(1u << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return false;
    }
}

// The plain file at path, opened for reading without following a link; -1 for anything else.
int openPlainFile(const char* path) {
    const int fd = openRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

bool OwnFile::create(const std::string& path, bool carryOver) {
    close();
    if (path.empty()) return false;
    const int old = carryOver ? openPlainFile(path.c_str()) : -1;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        if (old >= 0) ::close(old);
        return false;
    }
    fd_ = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    bool ok = fd_ >= 0;
    if (old >= 0) {
        ok = ok && copyAll(old, fd_);
        ::close(old);
    }
    if (!ok) close();
    return ok;
}

bool OwnFile::isOpen() const { return fd_ >= 0; }

bool OwnFile::write(const char* data, std::size_t size) { return fd_ >= 0 && writeAll(fd_, data, size); }

bool OwnFile::empty() {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
    return ::lseek(fd_, 0, SEEK_SET) == 0;
}

std::int64_t OwnFile::size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool OwnFile::close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

}  // namespace qm::os
