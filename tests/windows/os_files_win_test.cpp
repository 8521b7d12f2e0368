// The single-instance lock file on Windows, with real files and real processes: a file held by
// another process cannot be deleted or replaced, cannot be taken by a second holder, and is free
// again once its holder is killed; another account's file is never taken for a running copy.
#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/os/win32_support.h"
#include "tests/support/test_paths.h"
#include "tests/windows/wine_unix_win.h"
#include "tests/windows/win_test_support.h"

using namespace qm::os;
using namespace qm::test::win;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Volume serial number and file index: the same file keeps them across rewrites in place.
std::pair<DWORD, std::uint64_t> identityOf(const fs::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << utf8(path);
    EXPECT_TRUE(::GetFileInformationByHandle(file, &info));
    ::CloseHandle(file);
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::unique_ptr<ChildProcess> holder(const fs::path& file) {
    return std::make_unique<ChildProcess>(quotedProgram(L"win_test_child") + L" hold \"" + file.wstring() + L"\"");
}

class HeldFilesTest : public ::testing::Test {
protected:
    fs::path dir = qm::test::makeScratchDir("os-files") / L"锁 dir";
    fs::path file = dir / "test.tmp";
    std::string path = utf8(file);
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        std::error_code ignored;  // a file this process still holds stays
        fs::remove_all(dir.parent_path(), ignored);
    }
};

}  // namespace

TEST_F(HeldFilesTest, WritesInPlaceAndReplacesWholeFiles) {
    ASSERT_TRUE(writeFileInPlace(path, bytesOf("first, longer content")));
    const auto identity = identityOf(file);
    ASSERT_TRUE(writeFileInPlace(path, bytesOf("2nd")));
    EXPECT_EQ(readWholeFile(file), "2nd");  // truncated, not overlaid
    EXPECT_EQ(identityOf(file), identity);
    EXPECT_FALSE(writeFileInPlace(utf8(dir / "missing" / "x"), bytesOf("x")));
    EXPECT_FALSE(writeFileInPlace(utf8(dir), bytesOf("x")));

    // Nobody holds it: replaced by a new file, and no temporary file is left beside it.
    ASSERT_TRUE(writeFileReplacing(path, bytesOf("replaced")));
    EXPECT_EQ(readWholeFile(file), "replaced");
    EXPECT_NE(identityOf(file), identity);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);

    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(fileExists(utf8(dir)));
    EXPECT_FALSE(fileExists(""));
    EXPECT_TRUE(deleteFileUnlessHeld(path));
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(deleteFileUnlessHeld(path));  // missing
}

TEST_F(HeldFilesTest, AHeldFileCannotBeDeletedReplacedOrTakenUntilItsHolderIsKilled) {
    ASSERT_TRUE(writeFileInPlace(path, {}));
    const auto first = holder(file);
    ASSERT_EQ(first->report(), 'L');

    EXPECT_FALSE(deleteFileUnlessHeld(path));
    EXPECT_TRUE(fileExists(path));
    const fs::path other = dir / "other.tmp";
    writeAll(other, "other");
    EXPECT_FALSE(::MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) << "renamed over";
    EXPECT_FALSE(::MoveFileW(file.c_str(), (dir / "moved.tmp").c_str())) << "renamed away";
    // The client's own rewrite of a held file goes in place: the holder keeps the file at the path.
    const auto identity = identityOf(file);
    EXPECT_TRUE(writeFileReplacing(path, bytesOf("rewritten")));
    EXPECT_EQ(identityOf(file), identity);
    EXPECT_FALSE(deleteFileUnlessHeld(path));

    const auto second = holder(file);
    EXPECT_EQ(second->report(), 'F');  // it opens the file, but cannot lock it
    second->kill();
    EXPECT_FALSE(deleteFileUnlessHeld(path));

    first->kill();  // as Taskkill /f: no clean-up code runs in the holder
    EXPECT_TRUE(deleteFileUnlessHeld(path));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(HeldFilesTest, LockingNeedsAKnownFileNumber) {
    EXPECT_EQ(openHeldFile(path), 0);  // missing file
    EXPECT_EQ(openHeldFile(utf8(dir)), 0);
    for (int unknown : {0, -1, 1 << 30}) EXPECT_FALSE(lockHeldFile(unknown)) << unknown;

    ASSERT_TRUE(writeFileInPlace(path, {}));
    const int number = openHeldFile(path);
    ASSERT_GT(number, 0);
    EXPECT_TRUE(lockHeldFile(number));
    EXPECT_TRUE(lockHeldFile(number));  // again on the same number: still ours
    EXPECT_TRUE(heldFileIsStillAt(number, path));
    EXPECT_FALSE(heldFileIsStillAt(number, utf8(dir / "other")));
    EXPECT_FALSE(heldFileIsStillAt(0, path));
    // A second opening in this process is another holder.
    const int second = openHeldFile(path);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, number);
    EXPECT_FALSE(lockHeldFile(second));
    EXPECT_FALSE(deleteFileUnlessHeld(path));
    // This process keeps both handles until it ends; the scratch directory stays behind then.
}

// Whether a lock file tells of a running copy: held by a copy (its lock) or kept open without
// sharing, it does when it is this account's; another account's file in the shared lock directory,
// held or not, never does (start-up then tries the per-user lock directory).
TEST_F(HeldFilesTest, OnlyThisAccountsHeldFileIsARunningCopy) {
    enum class Hold { None, ByACopy, WithoutSharing };
    struct Row {
        const char* what;
        bool anotherAccounts;
        Hold hold;
        bool held;
    };
    const Row rows[] = {
        {"this account's, free", false, Hold::None, false},
        {"this account's, locked by a copy", false, Hold::ByACopy, true},
        {"this account's, kept open without sharing", false, Hold::WithoutSharing, true},
        {"another account's, free", true, Hold::None, false},
        {"another account's, locked by its copy", true, Hold::ByACopy, false},
        {"another account's, kept open without sharing", true, Hold::WithoutSharing, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path lockFile = dir / row.what;
        ASSERT_TRUE(writeFileInPlace(utf8(lockFile), {}));
        if (row.anotherAccounts) {
            ASSERT_TRUE(giveToAnotherAccount(lockFile)) << "needs Wine, run as root";
        }
        std::unique_ptr<ChildProcess> copy;
        if (row.hold == Hold::ByACopy) {
            copy = holder(lockFile);
            ASSERT_EQ(copy->report(), 'L');
        }
        qm::os::win32::ScopedHandle unshared(row.hold == Hold::WithoutSharing
                                                 ? ::CreateFileW(lockFile.c_str(), GENERIC_READ, 0, nullptr,
                                                                 OPEN_EXISTING, 0, nullptr)
                                                 : INVALID_HANDLE_VALUE);
        if (row.hold == Hold::WithoutSharing) {
            ASSERT_TRUE(unshared.valid());
        }
        EXPECT_EQ(fileIsHeld(utf8(lockFile)), row.held);
    }
}

// Ten processes go through the start-up guard at the same moment (released by one event):
// exactly one keeps running, whether or not a killed copy left the file behind.
TEST_F(HeldFilesTest, TenSimultaneousStartsLeaveExactlyOneHolder) {
    constexpr int kCopies = 10;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 1) {
            ASSERT_TRUE(writeFileInPlace(path, {}));  // left behind by a killed copy
        }
        const std::wstring gateName = L"qm-guard-gate-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(round);
        const HANDLE gate = ::CreateEventW(nullptr, TRUE, FALSE, gateName.c_str());
        ASSERT_NE(gate, nullptr);
        std::vector<std::unique_ptr<ChildProcess>> copies;
        for (int i = 0; i < kCopies; ++i)
            copies.push_back(std::make_unique<ChildProcess>(quotedProgram(L"win_test_child") + L" guard \"" +
                                                            file.wstring() + L"\" " + gateName));
        ::SetEvent(gate);  // all copies start now
        int running = 0;
        for (auto& copy : copies) {
            const char result = copy->report();
            ASSERT_TRUE(result == 'W' || result == 'R') << result;
            running += result == 'W';
        }
        EXPECT_EQ(running, 1);
        // The one that runs holds the file at the path: a late start is refused.
        EXPECT_TRUE(fileExists(path));
        EXPECT_FALSE(deleteFileUnlessHeld(path));
        copies.clear();  // kills every copy
        ::CloseHandle(gate);
        // Free again: deleted now, or already gone with its last handle when a losing copy's
        // delete was left pending on it.
        EXPECT_TRUE(!fileExists(path) || deleteFileUnlessHeld(path));
        EXPECT_FALSE(fileExists(path));
    }
}
