// Windows: CREATE_NEW for a new file (it fails on any existing name, a link too), and a file opened
// without sharing for the lock; FILE_FLAG_OPEN_REPARSE_POINT keeps both from following a link.
#include "platform/os/update_files.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/os/win32_support.h"

namespace qm::os {
namespace {

using win32::ScopedHandle;
using win32::toWide;

struct Locks {
    std::mutex mutex;
    std::map<int, HANDLE> handles;  // lock number -> open handle
    int last = 0;
};

Locks& locks() {
    static Locks table;
    return table;
}

}  // namespace

bool writeNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::wstring wide = toWide(path);
    if (wide.empty()) return false;
    bool ok = true;
    {
        ScopedHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid()) return false;
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            DWORD written = 0;
            ok = ::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) && written != 0;
            done += written;
        }
        ok = ::CloseHandle(file.release()) && ok;
    }
    if (!ok) ::DeleteFileW(wide.c_str());  // ours: CREATE_NEW made it
    return ok;
}

int takeFileLock(const std::string& path) {
    const std::wstring wide = toWide(path);
    if (wide.empty()) return -1;
    // No sharing: while this handle is open no other process can open the file.
    ScopedHandle file(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return ::GetLastError() == ERROR_SHARING_VIOLATION ? 0 : -1;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return -1;
    ::SetHandleInformation(file.get(), HANDLE_FLAG_INHERIT, 0);
    Locks& table = locks();
    const std::lock_guard guard(table.mutex);
    table.handles[++table.last] = file.release();
    return table.last;
}

void releaseFileLock(int lockNumber) {
    Locks& table = locks();
    const std::lock_guard guard(table.mutex);
    const auto found = table.handles.find(lockNumber);
    if (found == table.handles.end()) return;
    ::CloseHandle(found->second);
    table.handles.erase(found);
}

}  // namespace qm::os
