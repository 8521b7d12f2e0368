// The activation pipe under Wine: its name carries this account's SID and session, it is made as
// the pipe's first instance so that a name someone made first is noticed, and each end of a
// connection sees who runs at the other. (Wine runs one account: that another account's pipe or
// peer is refused is shown by the checks of the SID, not by a second account.)
#include <gtest/gtest.h>

#include <string>

#include "platform/os/activation_pipe.h"
#include "platform/os/win32_support.h"

namespace {

bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(ActivationPipe, NameCarriesThisAccountsSidAndSession) {
    const std::string name = qm::os::activationPipeName();
    ASSERT_EQ(name.rfind("quillmere-activate-S-1-", 0), 0u) << name;
    DWORD session = 0;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
    EXPECT_TRUE(name.ends_with("-" + std::to_string(session))) << name;
    EXPECT_EQ(name, qm::os::activationPipeName()) << "the same name at every call";
}

// A pipe of the name made before (here by this process, as another account's would be) makes the
// first instance fail: the client then knows the name is not its own.
TEST(ActivationPipe, OnlyTheFirstInstanceIsCreatedAndTheNameIsFreeAgainOnceClosed) {
    const std::string name = qm::os::activationPipeName() + "-test-first";
    const std::intptr_t first = qm::os::createFirstActivationPipe(name);
    ASSERT_NE(first, 0);
    const std::intptr_t second = qm::os::createFirstActivationPipe(name);
    if (second != 0 && underWine()) {
        // Wine (8) ignores FILE_FLAG_FIRST_PIPE_INSTANCE: only Windows can show the refusal.
        qm::os::closeActivationPipe(second);
        qm::os::closeActivationPipe(first);
        GTEST_SKIP() << "Wine makes a second \"first\" instance";
    }
    EXPECT_EQ(second, 0) << "the name is taken";
    qm::os::closeActivationPipe(first);
    const std::intptr_t again = qm::os::createFirstActivationPipe(name);
    EXPECT_NE(again, 0);
    qm::os::closeActivationPipe(again);
}

TEST(ActivationPipe, BothEndsSeeThisAccountAtTheOtherEnd) {
    const std::string name = qm::os::activationPipeName() + "-test-peer";
    const std::intptr_t server = qm::os::createFirstActivationPipe(name);
    ASSERT_NE(server, 0);
    const std::wstring path = L"\\\\.\\pipe\\" + qm::os::win32::toWide(name);
    const HANDLE client = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << ::GetLastError();
    EXPECT_TRUE(qm::os::pipePeerIsThisAccount(server));
    EXPECT_TRUE(qm::os::pipePeerIsThisAccount(reinterpret_cast<std::intptr_t>(client)));
    // Not a pipe, or no handle: nobody is known to be at the other end.
    const HANDLE file = ::CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(qm::os::pipePeerIsThisAccount(reinterpret_cast<std::intptr_t>(file)));
    EXPECT_FALSE(qm::os::pipePeerIsThisAccount(0));
    ::CloseHandle(file);
    ::CloseHandle(client);
    qm::os::closeActivationPipe(server);
}

}  // namespace
