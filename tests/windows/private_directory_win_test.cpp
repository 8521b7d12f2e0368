// Which folders beside the program are the client's own on Windows, with real folders whose owner
// and access-control list are changed the way another account (or a careless share) would.
#include "platform/os/private_directory.h"

#include <functional>

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include "tests/support/test_paths.h"
#include "tests/windows/wine_unix_win.h"
#include "tests/windows/win_test_support.h"

using namespace qm::test::win;

namespace {

// Adds an entry that allows the account (a SID in text form) the rights, next to the folder's own.
bool allow(const fs::path& folder, const wchar_t* account, DWORD rights) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(account, &sid)) return false;
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL changed = nullptr;
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = GRANT_ACCESS;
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
    EXPECT_TRUE(::RemoveDirectoryW((root / "link").c_str()));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
