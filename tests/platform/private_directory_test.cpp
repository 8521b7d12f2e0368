// Which folders beside the program are the client's own, and which this account may write in, with
// real folders and a second account.
#include "platform/os/private_directory.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/other_account.h"
#include "tests/support/test_paths.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Whether the other account can create a file in the folder (it plants "up.ini").
bool otherAccountCanPlantIn(const fs::path& folder) {
    return test::otherAccountManages([&] { return std::ofstream(folder / "up.ini").good(); });
}

TEST(PrivateDirectory, OnlyAFolderNoOtherAccountCanWriteIsTheClients) {
    ASSERT_EQ(::geteuid(), 0u) << "these tests act as two accounts and need root";
    const fs::path root = test::makeScratchDir("private-directory");
    ::chmod(root.c_str(), 0755);
    const uid_t other = test::kOtherAccountId;
    struct Row {
        const char* what;
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool isPrivate;
    };
    const Row rows[] = {
        {"this account's, others may only read", 0755, 0, 0, true},
        {"this account's, nobody else may even read", 0700, 0, 0, true},
        {"writable by every account", 0777, 0, 0, false},
        {"sticky and writable by every account (a shared folder)", 01777, 0, 0, false},
        {"writable by the other account's group", 0775, 0, other, false},
        {"writable by this account's group", 0775, 0, 0, false},
        {"another account's", 0755, other, other, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = root / row.what;
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
        EXPECT_EQ(os::directoryIsPrivate(folder.string()), row.isPrivate);
        // A folder counted as the client's own is one the other account cannot plant a file in.
        if (row.isPrivate) {
            EXPECT_FALSE(otherAccountCanPlantIn(folder));
        }
        if (row.mode & S_IWOTH || row.owner == other) {
            EXPECT_TRUE(otherAccountCanPlantIn(folder));
        }
    }
    std::ofstream(root / "a-file") << "x";
    EXPECT_FALSE(os::directoryIsPrivate((root / "a-file").string()));
    EXPECT_FALSE(os::directoryIsPrivate((root / "missing").string()));
    fs::remove_all(root);
}

// Whether the other account can put a folder of its own in place of `folder` (rename it away and
// make one under its name), which would take every file below with it.
bool otherAccountCanReplace(const fs::path& folder) {
    return test::otherAccountManages([&] {
        const fs::path away = folder.string() + "-away";
        return ::rename(folder.c_str(), away.c_str()) == 0 && ::mkdir(folder.c_str(), 0755) == 0;
    });
}

// A private folder counts for code and trust only when no folder above it lets another account
// move it away: a sticky shared folder above it (as /tmp) does not; one writable by others does, and
// so does a link that leads there through one.
TEST(PrivateDirectory, APrivatePathHasNoFolderAboveItThatAnotherAccountCanChange) {
    ASSERT_EQ(::geteuid(), 0u) << "these tests act as two accounts and need root";
    const fs::path root = test::makeScratchDir("private-path");
    ::chmod(root.c_str(), 0755);
    struct Row {
        const char* what;
        mode_t parentMode;
        uid_t parentOwner;
        bool isPrivate;
    };
    const Row rows[] = {
        {"below a folder of this account's", 0755, 0, true},
        {"below a sticky shared folder", 01777, 0, true},
        {"below a folder every account can write", 0777, 0, false},
        {"below another account's folder", 0755, test::kOtherAccountId, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path parent = root / row.what;
        const fs::path folder = parent / "data";
        fs::create_directories(folder);
        ASSERT_EQ(::chown(parent.c_str(), row.parentOwner, row.parentOwner), 0);
        ASSERT_EQ(::chmod(parent.c_str(), row.parentMode), 0);
        EXPECT_TRUE(os::directoryIsPrivate(folder.string()));
        EXPECT_EQ(os::directoryPathIsPrivate(folder.string()), row.isPrivate);
        if (row.isPrivate) {
            EXPECT_FALSE(otherAccountCanReplace(folder));
        } else if (row.parentOwner != test::kOtherAccountId) {
            EXPECT_TRUE(otherAccountCanReplace(folder));
        }
    }
    // A link in a shared folder to a private one: the link can be swapped; the folder itself is fine.
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    fs::create_directory_symlink(root / "below a folder of this account's" / "data", shared / "link");
    EXPECT_FALSE(os::directoryPathIsPrivate((shared / "link").string()));
    EXPECT_TRUE(os::directoryPathIsPrivate((root / "below a folder of this account's" / "data").string()));
    EXPECT_FALSE(os::directoryPathIsPrivate("relative/path"));
    EXPECT_FALSE(os::directoryPathIsPrivate((root / "missing").string()));
    fs::remove_all(root);
}

// The path is judged as it will be walked: a link that another account made in a sticky shared
// folder (it may point it elsewhere at any time), a ".." after such a link, and a loop of links
// make the path not private; a link of this account's in the same place is fine.
TEST(PrivateDirectory, APrivatePathFollowsNoLinkAnotherAccountOwns) {
    ASSERT_EQ(::geteuid(), 0u) << "these tests act as two accounts and need root";
    const fs::path root = test::makeScratchDir("private-links");
    ::chmod(root.c_str(), 0755);
    const fs::path mine = root / "mine" / "data";
    fs::create_directories(mine / "inner");
    const fs::path elsewhere = root / "the other account's";
    fs::create_directory(elsewhere);
    ASSERT_EQ(::chown(elsewhere.c_str(), test::kOtherAccountId, test::kOtherAccountId), 0);
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto linkAs = [](const fs::path& target, const fs::path& link, uid_t owner) {
        fs::create_directory_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    };
    linkAs(mine, shared / "theirs", test::kOtherAccountId);
    linkAs(mine, shared / "ours", 0);
    linkAs(mine / "inner", shared / "theirs-inner", test::kOtherAccountId);
    linkAs(shared / "ours", shared / "ours-to-ours", 0);
    linkAs(shared / "theirs", shared / "ours-to-theirs", 0);
    linkAs(shared / "loop-b", shared / "loop-a", 0);
    linkAs(shared / "loop-a", shared / "loop-b", 0);
    const std::pair<fs::path, bool> rows[] = {
        {shared / "theirs", false},
        {shared / "theirs" / ".", false},
        {shared / "theirs-inner" / "..", false},  // the folder above the link's target: still through it
        {shared / "ours-to-theirs", false},
        {shared / "ours", true},
        {shared / "ours-to-ours", true},
        {shared / "ours" / "inner" / "..", true},
        {mine / ".." / "data", true},
    };
    for (const auto& [path, isPrivate] : rows) {
        EXPECT_TRUE(os::directoryIsPrivate(path.string())) << path << ": the folder itself is this account's";
        EXPECT_EQ(os::directoryPathIsPrivate(path.string()), isPrivate) << path;
    }
    EXPECT_FALSE(os::directoryPathIsPrivate((shared / "loop-a").string()));
    // What the rule stops: the other account points its link at a folder of its own after the check.
    ASSERT_TRUE(test::otherAccountManages([&] {
        return ::unlink((shared / "theirs").c_str()) == 0 && ::symlink(elsewhere.c_str(), (shared / "theirs").c_str()) == 0;
    }));
    EXPECT_EQ(fs::canonical(shared / "theirs"), elsewhere);
    fs::remove_all(root);
}

// In a forked child as the other account: the verdict on the folder, and whether that account
// really can make a file there. nullopt when the child could not become the other account.
std::optional<std::pair<bool, bool>> otherAccountSees(const fs::path& folder) {
    const int seen = test::runAsOtherAccount([&] {
        const bool writable = os::directoryIsWritable(folder.string());
        const bool made = std::ofstream(folder / "by-the-other-account").good();
        return (writable ? 1 : 0) | (made ? 2 : 0);
    });
    if (seen < 0) return std::nullopt;
    return std::make_pair((seen & 1) != 0, (seen & 2) != 0);
}

// A folder counts as writable exactly when the account can make a file in it: the other account
// is refused a folder it may only read, its own read-only folder and one it cannot search; root
// is refused nothing, as the kernel refuses root nothing.
TEST(PrivateDirectory, AFolderIsWritableExactlyWhenTheAccountCanMakeAFileThere) {
    ASSERT_EQ(::geteuid(), 0u) << "these tests act as two accounts and need root";
    const fs::path root = test::makeScratchDir("writable-directory");
    ::chmod(root.c_str(), 0755);
    const uid_t other = test::kOtherAccountId;
    struct Row {
        const char* what;
        mode_t mode;
        uid_t owner;
        bool otherMayWrite;
    };
    const Row rows[] = {
        {"the other account's own", 0755, other, true},
        {"the other account's own, read-only", 0555, other, false},
        {"the other account's own, writable but not searchable", 0600, other, false},
        {"root's, others may only read", 0755, 0, false},
        {"writable by every account", 0777, 0, true},
        {"sticky and writable by every account", 01777, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = root / row.what;
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), row.owner, row.owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
        const auto seen = otherAccountSees(folder);
        ASSERT_TRUE(seen.has_value()) << "the child could not become the other account";
        EXPECT_EQ(seen->first, row.otherMayWrite);
        EXPECT_EQ(seen->second, row.otherMayWrite) << "the verdict and a real write disagree";
        EXPECT_TRUE(os::directoryIsWritable(folder.string()));
        EXPECT_TRUE(std::ofstream(folder / "by-root").good());
    }
    std::ofstream(root / "a-file") << "x";
    EXPECT_FALSE(os::directoryIsWritable((root / "a-file").string()));
    EXPECT_FALSE(os::directoryIsWritable((root / "missing").string()));
    EXPECT_FALSE(os::directoryIsWritable(""));
    fs::remove_all(root);
}

}  // namespace
}  // namespace qm
