// Windows: CREATE_NEW for a new file (it fails on any existing name, a link too);
// FILE_FLAG_OPEN_REPARSE_POINT keeps it from following a link.
#include "platform/os/update_files.h"

#include <algorithm>

#include "platform/os/win32_support.h"

namespace qm::os {
namespace {

using win32::ScopedHandle;
using win32::toWide;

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

}  // namespace qm::os
