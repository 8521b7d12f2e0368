/*
 * Changes file owners and symbolic links by starting Unix programs from a Wine process. Each
 * public function translates its paths to Unix names, starts one program and then polls through
 * Win32 for up to ten seconds until the effect shows, since the program itself cannot be waited
 * for. Outside Wine the translation gives an empty name, which startUnixProgram refuses, so the
 * functions return false without waiting.
 */
#include "tests/windows/wine_unix_win.h"

#include <algorithm>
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
    // Points into the descriptor, so it is not freed by itself and is valid only until the
    // LocalFree below.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    HANDLE token = nullptr;
    // TOKEN_USER and the SID it points to share this buffer; a SID takes at most 68 bytes, so 256
    // are enough.
    std::vector<BYTE> user(256);
    DWORD size = 0;
    // Stays empty when the token cannot be read, so that failure is not mistaken for another
    // owner.
    std::optional<bool> same;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) &&
        ::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size))
        same = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) != FALSE;
    if (token) ::CloseHandle(token);
    ::LocalFree(descriptor);
    return same;
}

// The Unix name of a Windows path, through Wine's own call; empty when not under Wine.
std::wstring unixPathOf(const fs::path& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because Windows' own kernel32 does not export it; the pointer is then
    // null.
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* unixPath = unixFileName ? unixFileName(path.c_str()) : nullptr;
    if (!unixPath) return {};
    // Copied before the buffer goes back to the process heap, which Wine allocated it from.
    const std::wstring result = wide(unixPath);
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

// Starts a Unix program (a full Unix path) with quoted arguments. Wine gives no waitable handle
// for it: the callers wait for what it does.
bool startUnixProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    // Wine by default maps drive Z: to the Unix root, so "/bin/ln" becomes "Z:\bin\ln".
    std::wstring commandLine = L"Z:" + program;
    // Runs before the arguments are added, so the slashes in their Unix paths stay as they are.
    std::replace(commandLine.begin(), commandLine.end(), L'/', L'\\');
    for (const std::wstring& argument : arguments) {
        // An empty argument is what a failed unixPathOf leaves behind.
        if (argument.empty()) return false;
        commandLine += L" \"" + argument + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess) ::CloseHandle(process.hProcess);
    if (process.hThread) ::CloseHandle(process.hThread);
    return true;
}

}  // namespace

bool giveToAnotherAccount(const fs::path& path) {
    const std::wstring account = std::to_wstring(kOtherUnixAccountId);
    // chown gets "61234:61234", user and group by number, so no account of that name is needed. An
    // unreadable owner is nullopt, which does not equal false, so the wait goes on.
    return startUnixProgram(L"/bin/chown", {account + L":" + account, unixPathOf(path)}) &&
           waitFor([&] { return ownedByThisUser(path) == false; }, std::chrono::seconds(10));
}

bool makeUnixSymbolicLink(const fs::path& target, const fs::path& link) {
    // The result of ln is not seen here; success means that the link's path has attributes.
    return startUnixProgram(L"/bin/ln", {L"-s", unixPathOf(target), unixPathOf(link)}) &&
           waitFor([&] { return ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; },
                   std::chrono::seconds(10));
}

bool removeUnixSymbolicLink(const fs::path& link) {
    // Without -r, rm removes the link itself and leaves the folder it leads to alone.
    return startUnixProgram(L"/bin/rm", {unixPathOf(link)}) &&
           waitFor([&] { return ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; },
                   std::chrono::seconds(10));
}

}  // namespace qm::test::win
