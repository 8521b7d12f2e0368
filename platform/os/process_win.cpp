// Commands through cmd.exe, and facts about the running process.
#include "platform/os/process.h"

#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace qm::os {
namespace {

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string toUtf8(const wchar_t* wide, std::size_t size) {
    if (size == 0) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() {
        if (handle_) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::wstring commandInterpreter() {
    wchar_t buffer[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
    return std::wstring(buffer, length) + L"\\cmd.exe";
}

}  // namespace

int runCommand(const std::string& commandLine, bool wait, bool hidden) {
    const std::wstring interpreter = commandInterpreter();
    // /d: no AutoRun commands; /s with the outer quotes: cmd.exe removes exactly those quotes and
    // runs the line as written.
    std::wstring line = L"\"" + interpreter + L"\" /d /s /c \"" + toWide(commandLine) + L"\"";
    std::vector<wchar_t> mutableLine(line.begin(), line.end());
    mutableLine.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION process{};
    // No handle inheritance: the held lock file stays with this process.
    if (!::CreateProcessW(interpreter.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return -1;
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle threadHandle(process.hThread);
    if (!wait) return 0;
    if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) return -1;
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.hProcess, &exitCode)) return -1;
    return static_cast<int>(exitCode);
}

std::string executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return toUtf8(buffer.data(), length);
        buffer.resize(buffer.size() * 2);  // truncated
    }
}

std::string currentDirectory() {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0 || length >= needed) return {};
    std::string path = toUtf8(buffer.data(), length);
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

char pathSeparator() { return '\\'; }

}  // namespace qm::os
