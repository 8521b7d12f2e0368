// Windows: a name that stands in the way is first moved aside (MoveFileEx moves a link itself, not
// its target) and opened from there without following a reparse point and with delete-on-close;
// the new file is made with CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT, which fails on any name
// that appeared in between.
#include "platform/os/own_file.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/os/win32_support.h"

namespace qm::os {
namespace {

using win32::ScopedHandle;
using win32::toWide;

bool writeAll(HANDLE file, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

bool copyAll(HANDLE from, HANDLE to) {
    std::vector<char> buffer(1u << 16);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) return true;
        if (!writeAll(to, buffer.data(), got)) return false;
    }
}

// Moves whatever stands at `wide` out of the way. With `carryOver`, sets `old` to the moved plain
// file opened for reading (it disappears when closed); otherwise the moved name is deleted at once.
// False when the name is there and cannot be moved.
bool clearName(const std::wstring& wide, bool carryOver, HANDLE& old) {
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    static std::atomic<unsigned> counter{0};
    const std::wstring aside = wide + L".old-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                               std::to_wstring(counter.fetch_add(1));
    if (!::MoveFileExW(wide.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    if (carryOver) {
        ScopedHandle file(::CreateFileW(aside.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (file.valid() && ::GetFileInformationByHandle(file.get(), &info) &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0) {
            old = file.release();
            return true;
        }
    }
    ::DeleteFileW(aside.c_str());  // a link is deleted itself, never its target
    return true;
}

}  // namespace

bool OwnFile::create(const std::string& path, bool carryOver) {
    close();
    const std::wstring wide = toWide(path);
    if (wide.empty()) return false;
    HANDLE moved = INVALID_HANDLE_VALUE;
    if (!clearName(wide, carryOver, moved)) return false;
    const ScopedHandle old(moved);
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = file;
    if (old.valid() && !copyAll(old.get(), file)) {
        close();
        return false;
    }
    return true;
}

bool OwnFile::isOpen() const { return handle_ != nullptr; }

bool OwnFile::write(const char* data, std::size_t size) {
    return handle_ != nullptr && writeAll(static_cast<HANDLE>(handle_), data, size);
}

bool OwnFile::empty() {
    if (handle_ == nullptr) return false;
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(static_cast<HANDLE>(handle_), start, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(static_cast<HANDLE>(handle_));
}

std::int64_t OwnFile::size() const {
    LARGE_INTEGER size{};
    if (handle_ == nullptr || !::GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

bool OwnFile::close() {
    if (handle_ == nullptr) return true;
    const bool closed = ::CloseHandle(static_cast<HANDLE>(handle_)) != 0;
    handle_ = nullptr;
    return closed;
}

}  // namespace qm::os
