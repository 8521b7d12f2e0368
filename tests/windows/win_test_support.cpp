/*
 * Converts text between UTF-8 and UTF-16, lists running programs, polls for conditions, and runs
 * child programs whose standard output and error arrive through one pipe. A ChildProcess owns the
 * process handle and the pipe's read end; both stay null when the start failed, and the methods
 * test for that before they use them. report() takes one byte off the pipe, while output() drains
 * what is left and closes it, so report() has to come first. Pipe reads are polled against a
 * deadline, because a plain blocking read could not time out.
 */
#include "tests/windows/win_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <tlhelp32.h>

namespace qm::test::win {

std::wstring wide(const std::string& text) {
    // The conversion call fails for a source length of 0, so empty text is answered here.
    if (text.empty()) return {};
    // The first call has no buffer and only measures; the second fills the string. The explicit
    // source length keeps a terminator out of the count.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The measured length is in bytes, not characters: one UTF-16 unit such as U+4E2D takes three.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                          nullptr);
    return result;
}

std::string utf8(const fs::path& path) { return utf8(path.wstring()); }

fs::path programDirectory() {
    // Room for the longest extended Windows path, so no retry with a larger buffer is needed.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // The returned length leaves out the terminating null, so exactly that many characters are
    // taken.
    return fs::path(std::wstring(buffer.data(), length)).parent_path();
}

std::wstring quotedProgram(const std::wstring& name) {
    // The quotes keep a directory with spaces in its name together as one argument.
    return L"\"" + (programDirectory() / (name + L".exe")).wstring() + L"\"";
}

void writeAll(const fs::path& path, const std::string& content) {
    // Binary mode keeps "\n" from being written as "\r\n"; an existing file is emptied first.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::vector<std::string> runningProgramNames() {
    std::vector<std::string> names;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return names;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        names.push_back(utf8(std::wstring(entry.szExeFile)));
    ::CloseHandle(snapshot);
    // The order is by byte value, so "Zed.exe" comes before "cmd.exe".
    std::sort(names.begin(), names.end());
    return names;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // 0. A slow condition is not interrupted and can overrun the timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ChildProcess::ChildProcess(const std::wstring& commandLine, const fs::path& workingDirectory) {
    // TRUE makes both pipe ends inheritable; the read end is taken back below, so the child gets
    // only the end it writes to.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    // Errors share the pipe, so a message on standard error can also be the byte that report()
    // returns.
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it gets a modifiable copy with its own
    // terminator.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    const std::wstring directory = workingDirectory.wstring();
    // Only the pipe's write end is inheritable: each child is started and its end closed here
    // before the next child is started, so no child carries another's pipe.
    const BOOL ok = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                     directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    ::CloseHandle(writeEnd);
    // Our copy of the write end is closed by now on either path. While it stayed open, the pipe
    // would never count as broken and the end of the child's output could not be noticed.
    if (!ok) {
        ::CloseHandle(readEnd);
        return;
    }
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    output_ = readEnd;
    id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() {
    // Has to run before the process handle is closed, since it ends the process through that
    // handle.
    kill();
    if (output_) ::CloseHandle(output_);
    if (process_) ::CloseHandle(process_);
}

char ChildProcess::report(std::chrono::milliseconds timeout) {
    if (!output_) return '?';
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return '?';  // ended, nothing written
        if (available > 0) break;
        if (std::chrono::steady_clock::now() > deadline) return '?';
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    char byte = 0;
    DWORD got = 0;
    // The byte is consumed here, so a later output() starts with the one after it.
    if (!::ReadFile(output_, &byte, 1, &got, nullptr) || got != 1) return '?';
    return byte;
}

std::optional<DWORD> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (!process_) return std::nullopt;
    if (::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
}

std::string ChildProcess::output(std::chrono::milliseconds timeout) {
    // Processes it started may hold the pipe's write end on; what came before the timeout counts.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_) {
        DWORD available = 0;
        if (!::PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) break;  // every writer is gone
        // The deadline counts only while the pipe is empty; bytes already waiting are still read
        // after it has passed.
        if (available == 0) {
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Asking for no more than is already there keeps ReadFile from blocking.
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!::ReadFile(output_, chunk.data(), available, &got, nullptr)) break;
        read_.append(chunk, 0, got);
    }
    // Closing the pipe makes this a one-time drain: a second call skips the loop and returns the
    // same text.
    if (output_) ::CloseHandle(output_);
    output_ = nullptr;
    return read_;
}

void ChildProcess::closeProcessHandle() {
    if (process_) ::CloseHandle(process_);
    // Null keeps the destructor from closing the handle twice. From here on started() is false,
    // and kill() and waitForExit() do nothing.
    process_ = nullptr;
}

void ChildProcess::kill() {
    if (!process_) return;
    // A process that has already ended keeps its own exit code; one ended here gets 1.
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_, 1);
        ::WaitForSingleObject(process_, 10000);
    }
}

}  // namespace qm::test::win
