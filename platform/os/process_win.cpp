// Commands through cmd.exe, and facts about the running process.
#include "platform/os/process.h"

#include <vector>

#include "platform/os/win32_support.h"

namespace qm::os {
namespace {

using win32::ScopedHandle;
using win32::toUtf8;
using win32::toWide;

// GetSystemDirectoryW returns 0 on failure and, when the buffer is too small, the size it would
// need. Only a length between the two describes text that is really in the buffer.
std::wstring commandInterpreter() {
    wchar_t buffer[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
    return std::wstring(buffer, length) + L"\\cmd.exe";
}

}  // namespace

// Returns the command's exit code when waiting, 0 as soon as it has started when not, and -1 when
// starting or waiting fails. A command that itself exits with 0xFFFFFFFF also reads as -1.
int runCommand(const std::string& commandLine, bool wait, bool hidden) {
    const std::wstring interpreter = commandInterpreter();
    // /d: no AutoRun commands; /s with the outer quotes: cmd.exe removes exactly those quotes and
    // runs the line as written.
    std::wstring line = L"\"" + interpreter + L"\" /d /s /c \"" + toWide(commandLine) + L"\"";
    // CreateProcessW may write into the command line it is given, so it gets a writable copy with
    // its own terminating null.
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
    // Closing these handles does not end the process, so without waiting the command runs on after
    // the return.
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle threadHandle(process.hThread);
    if (!wait) return 0;
    if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) return -1;
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.hProcess, &exitCode)) return -1;
    return static_cast<int>(exitCode);
}

std::string executablePath() {
    // A truncated path fills the whole buffer, so only a length below the buffer size proves it
    // complete; the sizes tried are 260, 520, 1040 and so on.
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
    // The first call counts the terminating null, the second does not. A length of needed or more
    // means the directory changed to a longer one in between.
    if (length == 0 || length >= needed) return {};
    std::string path = toUtf8(buffer.data(), length);
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

char pathSeparator() { return '\\'; }

}  // namespace qm::os
