// Command lines through the system shell, and facts about the running process.
#include "platform/os/files.h"
#include "platform/os/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace qm::os;

namespace {

// Polls until the file exists and holds something, at most ten seconds.
bool waitForContent(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
        if (!qm::test::readWholeFile(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs the test body with the scratch directory as the current directory, and restores it.
class InScratchDir : public ::testing::Test {
protected:
    fs::path dir = qm::test::makeScratchDir("os-process");
    fs::path previous = fs::current_path();
    void SetUp() override { fs::current_path(dir); }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
};

}  // namespace

TEST(RunCommand, ReturnsTheExitCodeWhenWaiting) {
    struct Case {
        const char* line;
        int exitCode;
    };
    const Case cases[] = {
        {"true", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"", 0},
        {"false; true", 0},
        {"no-such-command-anywhere 2>/dev/null", 127},
        {"kill -9 $$", 128 + SIGKILL},
    };
    for (const auto& c : cases) EXPECT_EQ(runCommand(c.line, true, true), c.exitCode) << c.line;
}

TEST_F(InScratchDir, RunsInTheCurrentDirectoryAndKeepsTheLineWhole) {
    EXPECT_EQ(runCommand("pwd > where.txt && printf '%s|' \"a  b\" 'c;d' > 参数.txt", true, true), 0);
    EXPECT_EQ(qm::test::readWholeFile(dir / "where.txt"), currentDirectory() + "\n");
    EXPECT_EQ(qm::test::readWholeFile(dir / "参数.txt"), "a  b|c;d|");
}

TEST_F(InScratchDir, StartsWithoutWaitingAndLeavesNoZombie) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runCommand("sleep 1; echo done > later.txt", false, true), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_FALSE(fs::exists(dir / "later.txt"));
    // The command is not our child: nothing is left for us to reap.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    ASSERT_TRUE(waitForContent(dir / "later.txt"));
    EXPECT_EQ(qm::test::readWholeFile(dir / "later.txt"), "done\n");
}

// The locker takes the lock, starts a long command without waiting and exits. The command still
// runs, and the file can be deleted: the command did not inherit the lock.
TEST_F(InScratchDir, ACommandDoesNotInheritTheHeldLock) {
    const std::string lockFile = (dir / "test.tmp").string();
    ASSERT_TRUE(writeFileInPlace(lockFile, {}));
    const pid_t locker = ::fork();
    ASSERT_GE(locker, 0);
    if (locker == 0) {
        const int number = openHeldFile(lockFile);
        const bool locked = number > 0 && lockHeldFile(number);
        const int started = runCommand("echo $$ > child.pid; exec sleep 30", false, true);
        ::_exit(locked && started == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(locker, &status, 0), locker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(waitForContent(dir / "child.pid"));
    const pid_t child = std::stoi(qm::test::readWholeFile(dir / "child.pid"));
    ASSERT_EQ(::kill(child, 0), 0) << "the command should still run";

    EXPECT_TRUE(deleteFileUnlessHeld(lockFile));
    ::kill(child, SIGKILL);
}

TEST_F(InScratchDir, ReportsTheCurrentDirectoryWithoutTrailingSeparator) {
    EXPECT_EQ(currentDirectory(), fs::current_path().string());
    EXPECT_NE(currentDirectory().back(), '/');
    fs::current_path("/");
    EXPECT_EQ(currentDirectory(), "");  // so that directory + '/' + name stays a right path
}

TEST(ProcessFacts, DescribeThisProcess) {
    const std::string exe = executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::path(exe).is_absolute());
    EXPECT_EQ(fs::path(exe).filename(), "os_process_test");
    EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
    EXPECT_EQ(processId(), static_cast<long>(::getpid()));
    EXPECT_EQ(pathSeparator(), '/');
}
