// Command lines through cmd.exe, with real child processes, and facts about the running process.
#include "platform/os/files.h"
#include "platform/os/process.h"

#include <gtest/gtest.h>

#include "tests/support/test_paths.h"
#include "tests/windows/win_test_support.h"

using namespace qm::os;
using namespace qm::test::win;

namespace {

// Runs the test body with a scratch directory (a blank in its name) as the current directory.
class InScratchDir : public ::testing::Test {
protected:
    // TearDown removes the parent of this folder, so everything a test leaves in either level goes
    // with it.
    fs::path dir = qm::test::makeScratchDir("os-process") / "run dir";
    // Read while the fixture is constructed, before SetUp changes the current directory.
    fs::path previous = fs::current_path();
    void SetUp() override {
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaving comes first: Windows does not delete a folder that is a process's current
        // directory.
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(dir.parent_path(), ignored);
    }
};

// An id that cannot be opened counts as not running. A process that ended with code 259
// (STILL_ACTIVE) would count as running.
bool isRunning(DWORD processId) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return false;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

// Waits up to ten seconds for the end, because TerminateProcess only starts it and a live process
// can keep the scratch directory from being removed. The wait needs the SYNCHRONIZE right.
void terminate(DWORD processId) {
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process) return;
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, 10000);
    ::CloseHandle(process);
}

}  // namespace

TEST(RunCommand, ReturnsTheExitCodeWhenWaiting) {
    struct Case {
        const char* line;
        int exitCode;
    };
    // In the last row the first exit ends the interpreter, so the second never runs and the result
    // is 1.
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"cmd /d /c exit 7", 7},
        {"ver >nul & exit 4", 4},
        {"exit 1 & exit 2", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(runCommand(c.line, true, true), c.exitCode) << c.line;
}

TEST_F(InScratchDir, RunsInTheCurrentDirectoryAndPassesQuotedArgumentsWhole) {
    // The first quoted argument names the output file, the rest come back joined by bars. The
    // expected text ends in a bar because the last argument is empty but still passed.
    const std::string line = utf8(quotedProgram(L"win_test_child")) + " args \"out file.txt\" \"a  b\" c;d 参数 \"\"";
    ASSERT_EQ(runCommand(line + " & cd > where.txt", true, true), 0);
    EXPECT_EQ(readWholeFile(dir / "out file.txt"), "a  b|c;d|参数|");
    EXPECT_EQ(readWholeFile(dir / "where.txt"), utf8(dir) + "\r\n");
}

TEST_F(InScratchDir, RunsABatchFileByNameInItsCodePage) {
    // No blank stands before the redirection, since echo would write it too: the file holds "ran
    // job.bat first" and a line end.
    writeAll(dir / "job.bat", "@echo off\r\necho ran %~nx0 %1> ran.txt\r\nexit /b 7");
    EXPECT_EQ(runCommand("job.bat first", true, true), 7);
    EXPECT_EQ(readWholeFile(dir / "ran.txt"), "ran job.bat first\r\n");
    // %0 is the name as it was typed, quotes included, so del gets one name despite the blank.
    writeAll(dir / "my job.bat", "@echo off\r\ndel %0\r\nexit /b 0");
    EXPECT_EQ(runCommand("\"my job.bat\"", true, true), 0);
    EXPECT_FALSE(fs::exists(dir / "my job.bat")) << "a script deletes itself by %0";
}

TEST_F(InScratchDir, StartsWithoutWaiting) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runCommand(utf8(quotedProgram(L"win_test_child")) + " mark later.txt 3000", false, true), 0);
    // The limit lies below the 3000 given to the child, so a call that waited for it would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    EXPECT_FALSE(fs::exists(dir / "later.txt"));
    // Polls for the text, not for the file, which can exist before it is written.
    EXPECT_TRUE(waitFor([&] { return readWholeFile(dir / "later.txt") == "done"; }, std::chrono::seconds(30)));
}

// The holder takes the lock, starts a long command without waiting and is killed. The command
// still runs, and the file can be deleted: the command inherited no handle of the lock file.
TEST_F(InScratchDir, ACommandInheritsNoHandleOfTheHeldFile) {
    const fs::path lockFile = dir / "test.tmp";
    ASSERT_TRUE(writeFileInPlace(utf8(lockFile), {}));
    ChildProcess holder(quotedProgram(L"win_test_child") + L" hold-and-start \"" + lockFile.wstring() + L"\"", dir);
    ASSERT_EQ(holder.report(), 'L');
    // The id must be there before std::stoul, which throws on empty text.
    ASSERT_TRUE(waitFor([&] { return !readWholeFile(dir / "sleeper.pid").empty(); }, std::chrono::seconds(30)));
    const DWORD sleeper = static_cast<DWORD>(std::stoul(readWholeFile(dir / "sleeper.pid")));
    // Shows that the holder's lock does block the delete, so the success after the kill means
    // something.
    EXPECT_FALSE(deleteFileUnlessHeld(utf8(lockFile)));
    holder.kill();
    // Checked before the delete: an ended command has no handles left, and the delete would then
    // prove nothing.
    ASSERT_TRUE(isRunning(sleeper)) << "the command should still run";
    EXPECT_TRUE(deleteFileUnlessHeld(utf8(lockFile)));
    terminate(sleeper);
}

TEST_F(InScratchDir, ReportsTheCurrentDirectoryWithoutTrailingSeparator) {
    EXPECT_EQ(currentDirectory(), utf8(dir));
    // A drive root is the case where Windows itself reports a trailing separator.
    fs::current_path("C:\\");
    EXPECT_EQ(currentDirectory(), "C:");  // so that directory + '\' + name stays a right path
}

TEST(ProcessFacts, DescribeThisProcess) {
    const std::string exe = executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::path(wide(exe)).is_absolute());
    // Tied to the name of the test's executable: renaming that target means changing this line.
    EXPECT_EQ(fs::path(wide(exe)).filename(), "os_process_win_test.exe");
    EXPECT_TRUE(fs::exists(fs::path(wide(exe))));
    EXPECT_EQ(processId(), static_cast<long>(::GetCurrentProcessId()));
    EXPECT_EQ(pathSeparator(), '\\');
}
