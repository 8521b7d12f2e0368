#include "tests/windows/wine_unix_win.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <aclapi.h>

#include "tests/windows/win_test_support.h"

namespace qm::test::win {

namespace {

// Whether the owner Windows reports for the path is this process's user; nullopt when it cannot be read.
std::optional<bool> ownedByThisUser(const fs::path& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    HANDLE token = nullptr;
    std::vector<BYTE> user(256);
    DWORD size = 0;
    std::optional<bool> same;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) &&
        ::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size))
        same = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) != FALSE;
    if (token) ::CloseHandle(token);
    ::LocalFree(descriptor);
    return same;
}

}  // namespace

bool giveToAnotherAccount(const fs::path& path) {
    // Wine's own calls: the Unix name of a Windows path (freed from the process heap).
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixFileName) return false;
    char* unixPath = unixFileName(path.c_str());
    if (!unixPath) return false;
    const std::wstring account = std::to_wstring(kOtherUnixAccountId);
    std::wstring commandLine = L"Z:\\bin\\chown " + account + L":" + account + L" \"" + wide(unixPath) + L"\"";
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Wine gives no waitable handle for a Unix program: the new owner is what is waited for.
    if (process.hProcess) ::CloseHandle(process.hProcess);
    if (process.hThread) ::CloseHandle(process.hThread);
    return waitFor([&] { return ownedByThisUser(path) == false; }, std::chrono::seconds(10));
}

}  // namespace qm::test::win
