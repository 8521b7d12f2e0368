// POSIX files and the single-instance guard. The guard is an flock() lock on a descriptor that is
// never closed: a delete first takes the same lock, so it fails while another process holds it,
// and the kernel drops the lock the moment its holder dies (SIGKILL included), leaving nothing
// that blocks the next start. Every descriptor is close-on-exec, so child processes (the
// replacement script, the installer) never carry the lock.
#include "platform/os/files.h"
#include "platform/os/posix_open.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::os {
namespace {

// Owns a descriptor that is closed at the end of the scope.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ~ScopedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (a write may report its error here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool tryExclusiveLock(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Descriptors of held files; file number n is entry n - 1. Entries are never removed or closed.
class HeldFiles {
public:
    int add(int fd) {
        std::lock_guard lock(mutex_);
        fds_.push_back(fd);
        return static_cast<int>(fds_.size());
    }
    int find(int fileNumber) const {
        std::lock_guard lock(mutex_);
        if (fileNumber < 1 || static_cast<std::size_t>(fileNumber) > fds_.size()) return -1;
        return fds_[static_cast<std::size_t>(fileNumber) - 1];
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> fds_;
};

HeldFiles& heldFiles() {
    // Deliberately never destroyed: the descriptors must stay open until the process ends.
    static auto* files = new HeldFiles;
    return *files;
}

}  // namespace

bool writeFileInPlace(const std::string& path, std::span<const std::uint8_t> bytes) {
    // O_NOFOLLOW: a link planted at the name (even one that points nowhere yet) is not written through.
    ScopedFd fd(openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW, 0666));
    if (!fd.valid()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return fd.close();
}

bool writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return writeFileInPlace(path, bytes);
    {
        ScopedFd fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK));
        if (!fd.valid() || !tryExclusiveLock(fd.get())) return writeFileInPlace(path, bytes);  // held
    }
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    if (writeFileInPlace(temporary, bytes) && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return writeFileInPlace(path, bytes);
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool deleteFileUnlessHeld(const std::string& path) {
    ScopedFd fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.valid()) return false;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || S_ISDIR(opened.st_mode)) return false;
    if (!tryExclusiveLock(fd.get())) return false;  // another process holds it
    // Between the open and the lock, another process may have deleted this file and created a new
    // one under the path; that new file is not ours to judge. While we hold the lock nobody else
    // can delete the file we opened, so the path keeps naming it until our unlink.
    struct stat current {};
    if (::stat(path.c_str(), &current) != 0 || !sameFile(opened, current)) return false;
    return ::unlink(path.c_str()) == 0;  // the lock goes with the descriptor, after the unlink
}

bool fileIsHeld(const std::string& path) {
    ScopedFd fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Only this account's copies make their lock files its own; a lock on another account's file
    // in a shared directory says nothing about this account's copies.
    if (info.st_uid != ::geteuid()) return false;
    // A shared lock is refused only while someone holds the exclusive one; it goes with the close.
    int result;
    do {
        result = ::flock(fd.get(), LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result != 0 && errno == EWOULDBLOCK;
}

int openHeldFile(const std::string& path) {
    // O_NONBLOCK only keeps a FIFO at the path from blocking the open; flock ignores it.
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW;
    int raw = openRetrying(path.c_str(), O_RDWR | kFlags);
    if (raw < 0 && (errno == EACCES || errno == EROFS)) raw = openRetrying(path.c_str(), O_RDONLY | kFlags);
    ScopedFd fd(raw);
    if (!fd.valid()) return 0;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    return heldFiles().add(fd.release());
}

bool lockHeldFile(int fileNumber) {
    const int fd = heldFiles().find(fileNumber);
    return fd >= 0 && tryExclusiveLock(fd);
}

bool heldFileIsStillAt(int fileNumber, const std::string& path) {
    const int fd = heldFiles().find(fileNumber);
    if (fd < 0) return false;
    struct stat held {}, current {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &current) == 0 && sameFile(held, current);
}

}  // namespace qm::os
