// Windows files and the single-instance guard. A held file is opened without FILE_SHARE_DELETE, so
// DeleteFileW by anyone fails with a sharing violation until the holder's process ends; Windows
// closes the handle then, however the process ended. Handles are not inheritable (no security
// attributes), so child processes never carry them.
#include "platform/os/files.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/os/win32_security.h"
#include "platform/os/win32_support.h"

namespace qm::os {
namespace {

using win32::ScopedHandle;
using win32::toWide;

struct FileIdentity {
    DWORD volume = 0, indexHigh = 0, indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identityOf(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// Holds an SRW lock exclusively for its scope (SRW locks work with every Windows tool chain, also
// MinGW's win32 thread model, which has no std::mutex).
class ExclusiveScope {
public:
    explicit ExclusiveScope(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ExclusiveScope(const ExclusiveScope&) = delete;
    ExclusiveScope& operator=(const ExclusiveScope&) = delete;
    ~ExclusiveScope() { ::ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK& lock_;
};

// Handles of held files; file number n is entry n - 1. Entries are never removed or closed.
class HeldFiles {
public:
    int add(HANDLE handle) {
        ExclusiveScope scope(guard_);
        files_.push_back({handle, false});
        return static_cast<int>(files_.size());
    }
    HANDLE find(int fileNumber) const {
        ExclusiveScope scope(guard_);
        const Entry* entry = entryOf(fileNumber);
        return entry ? entry->handle : INVALID_HANDLE_VALUE;
    }
    // Windows byte-range locks do not stack: a second lock of the range through the same handle
    // fails. Remembering our own lock makes locking again succeed, as flock does on POSIX.
    bool lock(int fileNumber) {
        ExclusiveScope scope(guard_);
        Entry* entry = const_cast<Entry*>(entryOf(fileNumber));
        if (!entry) return false;
        if (entry->locked) return true;
        OVERLAPPED at{};  // from offset 0, the whole file
        entry->locked = ::LockFileEx(entry->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                                     MAXDWORD, &at) != 0;
        return entry->locked;
    }

private:
    struct Entry {
        HANDLE handle;
        bool locked;
    };
    const Entry* entryOf(int fileNumber) const {
        if (fileNumber < 1 || static_cast<std::size_t>(fileNumber) > files_.size()) return nullptr;
        return &files_[static_cast<std::size_t>(fileNumber) - 1];
    }

    mutable SRWLOCK guard_ = SRWLOCK_INIT;
    std::vector<Entry> files_;
};

HeldFiles& heldFiles() {
    static auto* files = new HeldFiles;  // never destroyed: the handles stay open until the process ends
    return *files;
}

bool ownedByThisAccount(const std::wstring& path) {
    ScopedHandle file(win32::openForSecurity(path));
    win32::Security security;
    return file.valid() && security.read(file.get()) && win32::isThisAccount(security.owner());
}

bool isLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool writeFileInPlace(const std::string& path, std::span<const std::uint8_t> bytes) {
    // A link (reparse point) at the name is not written through.
    if (isLink(toWide(path))) return false;
    // CREATE_ALWAYS truncates an existing file in place; it keeps its identity and its holders.
    ScopedHandle file(::CreateFileW(toWide(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

bool writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::wstring target = toWide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return writeFileInPlace(path, bytes);
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".new-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1));
    // A file another process holds open without delete sharing cannot be replaced: in place then.
    if (writeFileInPlace(temporary, bytes) &&
        ::MoveFileExW(toWide(temporary).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
        return true;
    ::DeleteFileW(toWide(temporary).c_str());
    return writeFileInPlace(path, bytes);
}

bool fileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteFileUnlessHeld(const std::string& path) {
    // Fails with ERROR_SHARING_VIOLATION while a holder keeps the file open without delete sharing.
    return ::DeleteFileW(toWide(path).c_str()) != 0;
}

bool fileIsHeld(const std::string& path) {
    // Only this account's copies make their lock files its own; a lock on another account's file in
    // a shared directory says nothing about this account's copies. The owner can be read even while
    // a holder keeps the file open without sharing.
    if (!ownedByThisAccount(toWide(path))) return false;
    ScopedHandle file(::CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    // A shared lock is refused only while a holder keeps its exclusive one.
    OVERLAPPED at{};
    if (::LockFileEx(file.get(), LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at)) {
        ::UnlockFileEx(file.get(), 0, MAXDWORD, MAXDWORD, &at);
        return false;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION;
}

int openHeldFile(const std::string& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target; a link is refused.
    ScopedHandle file(::CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return 0;
    return heldFiles().add(file.release());
}

bool lockHeldFile(int fileNumber) { return heldFiles().lock(fileNumber); }

bool heldFileIsStillAt(int fileNumber, const std::string& path) {
    const HANDLE held = heldFiles().find(fileNumber);
    if (held == INVALID_HANDLE_VALUE) return false;
    // No access rights are needed to read a file's identity, so this open does not disturb holders.
    ScopedHandle current(::CreateFileW(toWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FileIdentity a, b;
    return current.valid() && identityOf(held, a) && identityOf(current.get(), b) && a == b;
}

}  // namespace qm::os
