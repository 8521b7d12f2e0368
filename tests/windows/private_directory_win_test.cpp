// Which folders beside the program are the client's own on Windows, and which this account may write
// in, with real folders whose owner and access-control list are changed the way another account (or
// a careless share) would.
#include "platform/os/private_directory.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include "tests/support/test_paths.h"
#include "tests/windows/wine_unix_win.h"
#include "tests/windows/win_test_support.h"

using namespace qm::test::win;

namespace {

// Adds an entry that allows or denies the account (a SID in text form) the rights, next to the
// folder's own.
bool addEntry(const fs::path& folder, const wchar_t* account, DWORD rights, ACCESS_MODE mode) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(account, &sid)) return false;
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL changed = nullptr;
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = mode;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    const bool done = ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, &current, nullptr, &descriptor) == ERROR_SUCCESS &&
                      ::SetEntriesInAclW(1, &entry, current, &changed) == ERROR_SUCCESS &&
                      ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION, nullptr, nullptr, changed,
                                              nullptr) == ERROR_SUCCESS;
    ::LocalFree(changed);
    ::LocalFree(descriptor);
    ::LocalFree(sid);
    return done;
}

bool allow(const fs::path& folder, const wchar_t* account, DWORD rights) {
    return addEntry(folder, account, rights, GRANT_ACCESS);
}

// This process's user as a SID in text form; empty when it cannot be read.
std::wstring thisAccount() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::wstring text;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    wchar_t* sid = nullptr;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return text;
}

// No access-control list at all: every account may do everything.
bool removeList(const fs::path& folder) {
    return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

TEST(PrivateDirectoryWin, OnlyAFolderNoOtherAccountCanWriteIsTheClients) {
    const fs::path root = qm::test::makeScratchDir("private-directory");
    struct Row {
        const char* what;
        std::function<bool(const fs::path&)> change;
        bool isPrivate;
    };
    const Row rows[] = {
        // Under Wine the list of a new folder comes from the Unix mode (umask 022: others may read).
        {"made by this account, as it is", [](const fs::path&) { return true; }, true},
        {"everyone may read and list it", [](const fs::path& f) { return allow(f, L"S-1-1-0", FILE_GENERIC_READ); },
         true},
        {"everyone may add files", [](const fs::path& f) { return allow(f, L"S-1-1-0", FILE_ADD_FILE); }, false},
        {"everyone has full control", [](const fs::path& f) { return allow(f, L"S-1-1-0", GENERIC_ALL); }, false},
        {"no access-control list", removeList, false},
        {"another account's", giveToAnotherAccount, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = root / row.what;
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(row.change(folder)) << "the other account and the link need Wine, run as root";
        EXPECT_EQ(qm::os::directoryIsPrivate(utf8(folder)), row.isPrivate);
    }
    // A Chinese name is read as UTF-8.
    const fs::path chinese = root / L"我的 程序";
    ASSERT_TRUE(::CreateDirectoryW(chinese.c_str(), nullptr));
    EXPECT_TRUE(qm::os::directoryIsPrivate(utf8(chinese)));

    // A link to a private folder is not counted as one: the folder it names can change.
    ASSERT_TRUE(makeUnixSymbolicLink(chinese, root / "link"));
    EXPECT_FALSE(qm::os::directoryIsPrivate(utf8(root / "link")));

    writeAll(root / "a-file", "x");
    EXPECT_FALSE(qm::os::directoryIsPrivate(utf8(root / "a-file")));
    EXPECT_FALSE(qm::os::directoryIsPrivate(utf8(root / "missing")));
    EXPECT_FALSE(qm::os::directoryIsPrivate(""));
    // The link goes first, by itself: std::filesystem under Wine was seen to hang walking into it.
    EXPECT_TRUE(removeUnixSymbolicLink(root / "link"));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// Writable is what the folder's list grants this process, whoever owns the folder: an entry that
// denies this account adding files refuses it, as does another account's folder that lets others
// only read; another account's folder that lets everyone add files, or has no list, takes it in.
// (Wine keeps a folder's list as its Unix permissions: the rows are lists those can hold.)
TEST(PrivateDirectoryWin, AFolderIsWritableWhenItsListLetsThisAccountAddFiles) {
    const fs::path root = qm::test::makeScratchDir("writable-directory");
    const std::wstring self = thisAccount();
    ASSERT_FALSE(self.empty());
    struct Row {
        const char* what;
        std::function<bool(const fs::path&)> change;
        bool writable;
    };
    const Row rows[] = {
        {"made by this account, as it is", [](const fs::path&) { return true; }, true},
        {"this account may not add files",
         [&](const fs::path& f) { return addEntry(f, self.c_str(), FILE_ADD_FILE, DENY_ACCESS); }, false},
        {"another account's, others may only read", giveToAnotherAccount, false},
        {"another account's, everyone may add files",
         [](const fs::path& f) { return giveToAnotherAccount(f) && allow(f, L"S-1-1-0", FILE_GENERIC_WRITE); }, true},
        {"another account's, without a list",
         [](const fs::path& f) { return giveToAnotherAccount(f) && removeList(f); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = root / row.what;
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(row.change(folder));
        EXPECT_EQ(qm::os::directoryIsWritable(utf8(folder)), row.writable);
    }
    const fs::path chinese = root / L"我的 下载";
    ASSERT_TRUE(::CreateDirectoryW(chinese.c_str(), nullptr));
    EXPECT_TRUE(qm::os::directoryIsWritable(utf8(chinese)));
    writeAll(root / "a-file", "x");
    EXPECT_FALSE(qm::os::directoryIsWritable(utf8(root / "a-file")));
    EXPECT_FALSE(qm::os::directoryIsWritable(utf8(root / "missing")));
    EXPECT_FALSE(qm::os::directoryIsWritable(""));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
