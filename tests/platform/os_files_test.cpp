// Held files and the delete guard, with real files and real processes.
#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/other_account.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace qm::os;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A forked process that runs a body, reports its one-byte result on a pipe and then waits to be
// killed. kill() (also run by the destructor) ends it with SIGKILL, the way the replacement script
// ends a client, and reaps it.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<char()>& body) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const char result = body();
            (void)!::write(fds[1], &result, 1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        reportFd_ = fds[0];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        kill();
        if (reportFd_ >= 0) ::close(reportFd_);
    }

    // Waits for the body's result; '?' when the child died without one.
    char report() {
        if (reportFd_ >= 0 && report_ == 0 && ::read(reportFd_, &report_, 1) != 1) report_ = '?';
        return report_;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int reportFd_ = -1;
    char report_ = 0;
};

// Opens and locks the file in a child process; reports 'L' when both worked.
char holdInChild(const std::string& path) {
    const int number = openHeldFile(path);
    return number > 0 && lockHeldFile(number) ? 'L' : 'F';
}

class HeldFilesTest : public ::testing::Test {
protected:
    fs::path dir = qm::test::makeScratchDir("os-files");
    std::string file = (dir / "test.tmp").string();
    void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(HeldFilesTest, WriteCreatesThenRewritesTheSameFileInPlace) {
    ASSERT_TRUE(writeFileInPlace(file, bytesOf("first, longer content")));
    EXPECT_EQ(qm::test::readWholeFile(file), "first, longer content");
    const ino_t inode = inodeOf(file);

    ASSERT_TRUE(writeFileInPlace(file, bytesOf("2nd")));
    EXPECT_EQ(qm::test::readWholeFile(file), "2nd");  // truncated, not overlaid
    EXPECT_EQ(inodeOf(file), inode);

    ASSERT_TRUE(writeFileInPlace(file, {}));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(inodeOf(file), inode);

    const std::string binary("\0\xff\r\n\x80", 5);
    ASSERT_TRUE(writeFileInPlace(file, bytesOf(binary)));
    EXPECT_EQ(qm::test::readWholeFile(file), binary);
}

TEST_F(HeldFilesTest, WriteFailsWhereNoFileCanBe) {
    EXPECT_FALSE(writeFileInPlace((dir / "missing-dir" / "x").string(), bytesOf("x")));
    EXPECT_FALSE(writeFileInPlace(dir.string(), bytesOf("x")));
}

TEST_F(HeldFilesTest, FileExistsOnlyForFiles) {
    EXPECT_FALSE(fileExists(file));
    ASSERT_TRUE(writeFileInPlace(file, {}));
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(fileExists(dir.string()));
    EXPECT_FALSE(fileExists(""));
}

TEST_F(HeldFilesTest, DeleteRemovesAFileNobodyHolds) {
    EXPECT_FALSE(deleteFileUnlessHeld(file));  // missing
    ASSERT_TRUE(writeFileInPlace(file, bytesOf("left by an earlier run")));
    EXPECT_TRUE(deleteFileUnlessHeld(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(deleteFileUnlessHeld(dir.string()));
    EXPECT_TRUE(fs::exists(dir));
}

TEST_F(HeldFilesTest, AnotherProcessHoldingTheFileBlocksDeleteUntilItIsKilled) {
    ASSERT_TRUE(writeFileInPlace(file, {}));
    ChildProcess holder([&] { return holdInChild(file); });
    ASSERT_EQ(holder.report(), 'L');

    EXPECT_FALSE(deleteFileUnlessHeld(file));
    EXPECT_TRUE(fileExists(file));
    // Rewriting in place does not disturb the holder's lock.
    ASSERT_TRUE(writeFileInPlace(file, bytesOf("rewritten")));
    EXPECT_FALSE(deleteFileUnlessHeld(file));
    const int mine = openHeldFile(file);
    ASSERT_GT(mine, 0);
    EXPECT_FALSE(lockHeldFile(mine));

    holder.kill();  // SIGKILL: no clean-up code runs in the holder
    EXPECT_TRUE(deleteFileUnlessHeld(file));
    EXPECT_FALSE(fs::exists(file));
}

// A running copy holds the file; a file that only cannot be deleted is not held.
TEST_F(HeldFilesTest, FileIsHeldOnlyWhileAnotherProcessHoldsIt) {
    EXPECT_FALSE(fileIsHeld(file));  // missing
    ASSERT_TRUE(writeFileInPlace(file, {}));
    EXPECT_FALSE(fileIsHeld(file));
    EXPECT_FALSE(fileIsHeld(dir.string()));
    {
        ChildProcess holder([&] { return holdInChild(file); });
        ASSERT_EQ(holder.report(), 'L');
        EXPECT_TRUE(fileIsHeld(file));
        EXPECT_TRUE(fileIsHeld(file));  // asking does not disturb the holder
        EXPECT_FALSE(deleteFileUnlessHeld(file));
    }
    EXPECT_FALSE(fileIsHeld(file));  // the holder was killed
    EXPECT_TRUE(deleteFileUnlessHeld(file));
}

// In a shared directory (sticky and open to all, like /tmp) another account can make the lock file
// and hold it for ever. That is no running copy of this user's: the file counts as one that cannot
// be used, so that the per-user lock directory is tried next and the client still starts.
TEST_F(HeldFilesTest, AFileAnotherAccountHoldsIsNotARunningCopy) {
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    ChildProcess otherAccount([&] {
        if (!qm::test::becomeOtherAccount() || !writeFileInPlace(file, {})) return 'U';
        return holdInChild(file);
    });
    ASSERT_EQ(otherAccount.report(), 'L');
    EXPECT_FALSE(deleteFileUnlessHeld(file));
    EXPECT_FALSE(fileIsHeld(file));
    // This account's own running copy still counts as one.
    const std::string own = (dir / "own.tmp").string();
    ASSERT_TRUE(writeFileInPlace(own, {}));
    ChildProcess ownCopy([&] { return holdInChild(own); });
    ASSERT_EQ(ownCopy.report(), 'L');
    EXPECT_TRUE(fileIsHeld(own));
}

// A link planted at the lock path (in a shared directory, by another account) is never followed:
// neither the write nor the open creates or touches the file it points to.
TEST_F(HeldFilesTest, LinksAtThePathAreNeverFollowed) {
    const fs::path target = dir / "target";
    fs::create_symlink(target, file);  // dangling
    EXPECT_FALSE(writeFileInPlace(file, bytesOf("x")));
    EXPECT_FALSE(writeFileReplacing(file, bytesOf("x")));
    EXPECT_EQ(openHeldFile(file), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));

    std::ofstream(target) << "someone else's";
    EXPECT_FALSE(writeFileInPlace(file, {}));
    EXPECT_EQ(openHeldFile(file), 0);
    EXPECT_FALSE(fileIsHeld(file));
    EXPECT_EQ(qm::test::readWholeFile(target), "someone else's");
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST_F(HeldFilesTest, LockingNeedsAKnownFileNumber) {
    EXPECT_EQ(openHeldFile(file), 0);  // missing file
    EXPECT_EQ(openHeldFile(dir.string()), 0);
    for (int unknown : {0, -1, 1 << 30}) EXPECT_FALSE(lockHeldFile(unknown)) << unknown;

    ASSERT_TRUE(writeFileInPlace(file, {}));
    const int number = openHeldFile(file);
    ASSERT_GT(number, 0);
    EXPECT_TRUE(lockHeldFile(number));
    EXPECT_TRUE(lockHeldFile(number));  // again on the same number: still ours
    // A second opening in this process is another holder, as on Windows.
    const int second = openHeldFile(file);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, number);
    EXPECT_FALSE(lockHeldFile(second));
    EXPECT_FALSE(deleteFileUnlessHeld(file));
}

TEST_F(HeldFilesTest, HeldFileIsStillAtNoticesARecreatedFile) {
    ASSERT_TRUE(writeFileInPlace(file, {}));
    const int number = openHeldFile(file);
    ASSERT_GT(number, 0);
    ASSERT_TRUE(lockHeldFile(number));
    EXPECT_TRUE(heldFileIsStillAt(number, file));
    EXPECT_FALSE(heldFileIsStillAt(number, (dir / "other").string()));
    EXPECT_FALSE(heldFileIsStillAt(0, file));

    fs::remove(file);  // what another copy's delete would have done before our lock
    EXPECT_FALSE(heldFileIsStillAt(number, file));
    ASSERT_TRUE(writeFileInPlace(file, {}));
    EXPECT_FALSE(heldFileIsStillAt(number, file));
}

// Ten processes go through the start-up guard at the same moment: refuse when the file exists and
// cannot be deleted; otherwise write, open, lock, and keep running only when the locked file is
// still the one at the path. Exactly one must keep running, whatever the interleaving.
TEST_F(HeldFilesTest, TenSimultaneousStartsLeaveExactlyOneHolder) {
    constexpr int kCopies = 10;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 1) {
            ASSERT_TRUE(writeFileInPlace(file, {}));  // left behind by a killed copy
        }
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<std::unique_ptr<ChildProcess>> copies;
        for (int i = 0; i < kCopies; ++i) {
            copies.push_back(std::make_unique<ChildProcess>([&] {
                ::close(gate[1]);
                char ignored;
                (void)!::read(gate[0], &ignored, 1);  // end of file once the parent closes the gate
                if (fileExists(file) && !deleteFileUnlessHeld(file)) return 'R';
                writeFileInPlace(file, {});
                const int number = openHeldFile(file);
                return lockHeldFile(number) && heldFileIsStillAt(number, file) ? 'W' : 'R';
            }));
        }
        ::close(gate[0]);
        ::close(gate[1]);  // all copies start now
        int running = 0;
        for (auto& copy : copies) {
            const char result = copy->report();
            ASSERT_TRUE(result == 'W' || result == 'R') << result;
            running += result == 'W';
        }
        EXPECT_EQ(running, 1);
        // The one that runs holds the file at the path: a late start is refused.
        EXPECT_TRUE(fileExists(file));
        EXPECT_FALSE(deleteFileUnlessHeld(file));
        copies.clear();  // kills every copy
    }
}

namespace qm::os {
namespace {

TEST(WriteFileReplacing, ReadersSeeWholeContentAndHeldFilesKeepTheirLock) {
    const auto dir = test::makeScratchDir("replacing");
    const std::string path = (dir / "up.ini").string();
    const std::string first(200000, 'a'), second(200000, 'b');
    ASSERT_TRUE(writeFileReplacing(path, std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size())));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // A replaced file is a new file: a reader that opened the old one keeps reading it whole.
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(writeFileReplacing(path, std::span(reinterpret_cast<const std::uint8_t*>(second.data()), second.size())));
    std::string seen((std::istreambuf_iterator<char>(reader)), {});
    EXPECT_EQ(seen, first);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(std::filesystem::file_size(path), second.size());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";

    // A held file (the lock file) is written in place: the holder's lock stays on the file at the path.
    const std::string lockPath = (dir / "test.tmp").string();
    ASSERT_TRUE(writeFileReplacing(lockPath, {}));
    const int number = openHeldFile(lockPath);
    ASSERT_TRUE(lockHeldFile(number));
    ASSERT_TRUE(writeFileReplacing(lockPath, {}));
    EXPECT_TRUE(heldFileIsStillAt(number, lockPath));
}

}  // namespace
}  // namespace qm::os
