// POSIX: O_CREAT | O_EXCL for a new file (which fails on any existing name, a dangling link too),
// O_NOFOLLOW and flock() for the lock. Descriptors are close-on-exec.
#include "platform/os/update_files.h"

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::os {
namespace {

int openRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

struct Locks {
    std::mutex mutex;
    std::map<int, int> fds;  // lock number -> descriptor
    int last = 0;
};

Locks& locks() {
    static Locks table;
    return table;
}

}  // namespace

bool writeNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (written && closed) return true;
    ::unlink(path.c_str());  // ours: the exclusive create made it
    return false;
}

int takeFileLock(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || locked != 0) {
        ::close(fd);
        return regular ? 0 : -1;
    }
    Locks& table = locks();
    const std::lock_guard guard(table.mutex);
    table.fds[++table.last] = fd;
    return table.last;
}

void releaseFileLock(int lockNumber) {
    Locks& table = locks();
    const std::lock_guard guard(table.mutex);
    const auto found = table.fds.find(lockNumber);
    if (found == table.fds.end()) return;
    ::close(found->second);  // the lock goes with the descriptor
    table.fds.erase(found);
}

}  // namespace qm::os
