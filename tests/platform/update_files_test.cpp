// The update's own files for real: a script file that must be new, and the update lock.
#include <filesystem>
#include <fstream>

#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/os/update_files.h"
#include "tests/support/test_paths.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class UpdateFiles : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir = test::makeScratchDir("update-files");
};

TEST_F(UpdateFiles, NewFileIsWrittenOnlyWhereNothingStands) {
    const Bytes script = toBytes("@echo off\r\nExit");
    EXPECT_TRUE(os::writeNewFile((dir / "fresh.bat").string(), script));
    EXPECT_EQ(test::readWholeFile(dir / "fresh.bat"), "@echo off\r\nExit");

    // A file that is there (another account's, an earlier one): left as it is, nothing written.
    std::ofstream(dir / "planted.bat") << "planted";
    EXPECT_FALSE(os::writeNewFile((dir / "planted.bat").string(), script));
    EXPECT_EQ(test::readWholeFile(dir / "planted.bat"), "planted");

    // A link, dangling or not, is never followed: its target is neither made nor changed.
    fs::create_symlink(dir / "target-made-through-link", dir / "dangling.bat");
    EXPECT_FALSE(os::writeNewFile((dir / "dangling.bat").string(), script));
    EXPECT_FALSE(fs::exists(dir / "target-made-through-link"));
    fs::create_symlink(dir / "planted.bat", dir / "link.bat");
    EXPECT_FALSE(os::writeNewFile((dir / "link.bat").string(), script));
    EXPECT_EQ(test::readWholeFile(dir / "planted.bat"), "planted");

    // A directory that cannot be written to.
    EXPECT_FALSE(os::writeNewFile((dir / "no-such-dir" / "a.bat").string(), script));
}

TEST_F(UpdateFiles, FailedWriteLeavesNoFile) {
    // A file that cannot take the whole script must not stay half written. A file size limit in a
    // child process makes the write past 16 bytes fail (EFBIG), for root as well.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {16, 16};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = os::writeNewFile((dir / "big.bat").string(), Bytes(1000, 'x'));
        _exit(!written && !fs::exists(dir / "big.bat") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a short write was reported as done or left a file";
}

TEST_F(UpdateFiles, OneHolderOfTheUpdateLockAtATime) {
    const std::string path = (dir / "5update.lock").string();
    const int mine = os::takeFileLock(path);
    ASSERT_GT(mine, 0);
    EXPECT_EQ(os::takeFileLock(path), 0) << "a second lock on the same file";

    // Another process cannot take it while it is held, and can once it is given back.
    const auto otherProcessTakes = [&path] {
        const pid_t child = fork();
        if (child == 0) _exit(os::takeFileLock(path) > 0 ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(otherProcessTakes());
    os::releaseFileLock(mine);
    EXPECT_TRUE(otherProcessTakes());
    EXPECT_TRUE(fs::exists(path)) << "the lock file stays";

    // Not through a link, not on a directory, not where nothing can be made.
    fs::create_symlink(dir / "elsewhere", dir / "linked.lock");
    EXPECT_EQ(os::takeFileLock((dir / "linked.lock").string()), -1);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    fs::create_directory(dir / "dir.lock");
    EXPECT_EQ(os::takeFileLock((dir / "dir.lock").string()), -1);
    EXPECT_EQ(os::takeFileLock((dir / "missing" / "5update.lock").string()), -1);
}

}  // namespace
}  // namespace qm
