#pragma once
// What the Windows tests share: UTF-8 paths, the test programs' own directory, and child processes
// whose first output byte is their report.
#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tests/support/test_paths.h"

namespace qm::test::win {

namespace fs = std::filesystem;

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);
// The path as UTF-8 (fs::path::string() would use the ANSI code page and lose Chinese names).
std::string utf8(const fs::path& path);

// The directory of the running test program, where the helper programs are built too.
fs::path programDirectory();
// A helper program of the build by name ("win_test_child"), quoted for a command line.
std::wstring quotedProgram(const std::wstring& name);

using qm::test::readWholeFile;
void writeAll(const fs::path& path, const std::string& content);
// The file names of the programs running now, sorted ("cmd.exe", ...): what a failed wait reports.
std::vector<std::string> runningProgramNames();
// Polls until the condition holds, at most the timeout.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A process started from a command line, its standard output on a pipe, killed (as Taskkill /f
// would) when the object goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::wstring& commandLine, const fs::path& workingDirectory = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return id_; }
    // The first byte of its output; '?' when it ended or the timeout passed without one.
    char report(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Its exit code once it has ended, nullopt when it still runs after the timeout.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout);
    // Everything it wrote, once it has ended (at most the timeout is waited for the last of it).
    std::string output(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Ends it at once and waits until it is gone.
    void kill();
    // Lets go of an ended process. Under Wine a killed process's executable was seen to stay in use
    // while a handle to the process was still open, so a script deleting it gave up.
    void closeProcessHandle();

private:
    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
    DWORD id_ = 0;
    std::string read_;
};

}  // namespace qm::test::win
