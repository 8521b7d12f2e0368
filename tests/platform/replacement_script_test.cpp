// The replacement scripts for real: the batch text as GBK bytes, and the /bin/sh script run in a
// scratch directory against a stand-in client process.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/gbk.h"
#include "platform/os/process.h"
#include "tests/support/test_paths.h"
#include "update/replacement_script.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(ReplacementScriptBytes, BatchFileIsGbkWithCrLfAndNoBreakAfterTheLastLine) {
    struct Row {
        std::string name;
        std::string nameInGbk;
    };
    const Row rows[] = {
        {"quillmere.exe", "quillmere.exe"},
        {"客户端.exe", "\xBF\xCD\xBB\xA7\xB6\xCB.exe"},
        {"my client.exe", "my client.exe"},
    };
    for (const Row& row : rows) {
        const auto text = windowsReplacementScript(row.name);
        ASSERT_TRUE(text);
        const auto bytes = os::utf8ToGbk(*text);
        ASSERT_TRUE(bytes) << row.name;
        EXPECT_EQ(*bytes, "@echo off\r\nTaskkill /f /im \"" + row.nameInGbk + "\"\r\nDel \"" + row.nameInGbk +
                              "\"\r\nDel setup.exe\r\nren VELDKAP.exe.tmp setup.exe\r\nstart setup.exe\r\nDel %0\r\nExit");
    }
    // A name GBK cannot hold never reaches a script: the conversion refuses it.
    const auto hangul = windowsReplacementScript("한글.exe");
    ASSERT_TRUE(hangul);
    EXPECT_FALSE(os::utf8ToGbk(*hangul));
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ReplacementScriptRun, LeavesOnlyTheStartedInstallerAndEndsTheClient) {
    const fs::path dir = test::makeScratchDir("replace");
    for (std::string exeName : {std::string("standin client"), std::string("it's $(x)")}) {
        SCOPED_TRACE(exeName);
        // The stand-in client: a copy of sleep under the client's name, started from the directory.
        fs::copy_file("/bin/sleep", dir / exeName, fs::copy_options::overwrite_existing);
        // The downloaded "installer": a script that leaves a mark when it runs.
        writeFile(dir / "VELDKAP.exe.tmp", "#!/bin/sh\necho started > \"$(dirname \"$0\")/installer-ran\"\n");
        writeFile(dir / "setup.exe", "an old installer");
        writeFile(dir / "other.exe", "untouched");
        const pid_t client = fork();
        ASSERT_GE(client, 0);
        if (client == 0) {
            ::chdir(dir.c_str());
            execl(("./" + exeName).c_str(), exeName.c_str(), "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto script = posixReplacementScript(exeName, client);
        ASSERT_TRUE(script);
        writeFile(dir / "5update.sh", *script);

        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        const int result = os::runCommand("/bin/sh ./5update.sh", true, true);
        fs::current_path(previous);
        EXPECT_EQ(result, 0);

        int status = 0;
        ASSERT_EQ(::waitpid(client, &status, 0), client);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the stand-in client was not ended";
        ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "installer-ran"); }, std::chrono::seconds(10)))
            << "the installer was not started";
        EXPECT_FALSE(fs::exists(dir / exeName));
        EXPECT_FALSE(fs::exists(dir / "VELDKAP.exe.tmp"));
        EXPECT_FALSE(fs::exists(dir / "5update.sh"));
        ASSERT_TRUE(fs::exists(dir / "setup.exe"));
        std::ifstream installer(dir / "setup.exe");
        std::string firstLine;
        std::getline(installer, firstLine);
        EXPECT_EQ(firstLine, "#!/bin/sh");  // the download under its final name, not the old one
        EXPECT_TRUE(fs::exists(dir / "other.exe"));
        fs::remove(dir / "installer-ran");
        fs::remove(dir / "setup.exe");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(ReplacementScriptRun, AWindowsProgramIsNeverRunAsAShellScript) {
    // Without Wine a Windows installer cannot start here; exec would hand it to the shell instead,
    // which must not happen: these bytes would then run as commands.
    ASSERT_NE(std::system("command -v wine >/dev/null 2>&1"), 0) << "this check needs a machine without Wine";
    const fs::path dir = test::makeScratchDir("replace-pe");
    fs::copy_file("/bin/sleep", dir / "client", fs::copy_options::overwrite_existing);
    writeFile(dir / "VELDKAP.exe.tmp", "MZ\n: > shell-ran\n");
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        ::chdir(dir.c_str());
        execl("./client", "client", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    writeFile(dir / "5update.sh", *posixReplacementScript("client", client));
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(os::runCommand("/bin/sh ./5update.sh", true, true), 0);
    fs::current_path(previous);
    int status = 0;
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(fs::exists(dir / "setup.exe"));
    EXPECT_FALSE(fs::exists(dir / "shell-ran"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
