// The real replacement script: the client's own replacement step writes "5update.bat" in the
// console's code page and runs it through cmd.exe, which kills the client, deletes its executable,
// puts the downloaded installer in place as "setup.exe" and starts it. Run once in a Chinese
// locale (code page 936) and once in a Western one (437); QM_EXPECTED_OEM_CODE_PAGE says which.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/support/test_paths.h"
#include "tests/windows/win_test_support.h"
#include "update/replacement_script.h"
#include "update/update_messages.h"

using namespace qm::test::win;

namespace {

// Longer than the script's retries of a held executable can take on a loaded machine.
constexpr auto kScriptTimeout = std::chrono::seconds(120);
const std::string kOldInstaller = "an installer left by an earlier update";
const std::map<fs::path, std::string> kBystanders = {
    {"other.exe", "MZ another program in the same directory"},
    {"readme.txt", "notes the user keeps here"},
};

UINT expectedOemCodePage() {
    const char* value = std::getenv("QM_EXPECTED_OEM_CODE_PAGE");
    return value ? static_cast<UINT>(std::strtoul(value, nullptr, 10)) : 0;
}

// The directory's files by name, each shown by what it is: the stand-in programs by name (a failure
// then prints a readable listing, not megabytes of executable), other files by their text.
std::map<fs::path, std::string> filesIn(const fs::path& dir) {
    const std::string installer = readWholeFile(programDirectory() / "installer_standin.exe");
    const std::string client = readWholeFile(programDirectory() / "client_standin.exe");
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string content = readWholeFile(entry.path());
        files[entry.path().filename()] = content == installer ? "<new installer>"
                                         : content == client  ? "<client>"
                                                              : content;
    }
    return files;
}

// A scratch directory as the client's program and current directory: a stand-in client under the
// name, the downloaded installer, an older "setup.exe" and files the update must not touch.
class UpdateScriptRun : public ::testing::Test {
protected:
    fs::path dir = qm::test::makeScratchDir("update-script") / "program dir";
    std::string installer = readWholeFile(programDirectory() / "installer_standin.exe");

    void SetUp() override {
        ASSERT_EQ(::GetOEMCP(), expectedOemCodePage()) << "the locale this run is meant for";
        ASSERT_FALSE(installer.empty());
        prepare();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir.parent_path(), ignored);
    }
    void prepare() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        fs::create_directories(dir);
        writeAll(dir / "VELDKAP.exe.tmp", installer);
        writeAll(dir / "setup.exe", kOldInstaller);
        for (const auto& [name, content] : kBystanders) writeAll(dir / name, content);
    }

    fs::path placeClient(const std::wstring& name) {
        fs::copy_file(programDirectory() / "client_standin.exe", dir / name);
        return dir / name;
    }

    // Starts the client from its own directory and waits until it has ended; what it said of its
    // messages and its end (the hidden command interpreter may write to the same output).
    std::string runClient(const fs::path& client) {
        ChildProcess process(L"\"" + client.wstring() + L"\"", dir);
        EXPECT_TRUE(process.started());
        const std::optional<DWORD> exitCode = process.waitForExit(kScriptTimeout);
        EXPECT_TRUE(exitCode.has_value()) << "the client still runs";
        lastExitCode = exitCode.value_or(STILL_ACTIVE);
        // The script may still be deleting the client's executable while its output is read.
        if (exitCode) process.closeProcessHandle();
        lastOutput = process.output();
        std::string said;
        std::istringstream lines(lastOutput);
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with('\r')) line.pop_back();
            if (line.starts_with("message ") || line == "returned" || line.starts_with("endProgram ")) said += line + "\n";
        }
        return said;
    }

    // Of the last client run, for the failure messages: its exit code, and all that it and the
    // programs it started (cmd, Taskkill, start) wrote to its output.
    DWORD lastExitCode = 0;
    std::string lastOutput;

    std::string whatHappened() const {
        return "files: " + ::testing::PrintToString(filesIn(dir)) + "\nrunning: " +
               ::testing::PrintToString(runningProgramNames()) + "\nthe client's output:\n" + lastOutput;
    }

    std::map<fs::path, std::string> untouched(std::map<fs::path, std::string> files) const {
        files.insert(kBystanders.begin(), kBystanders.end());
        return files;
    }
};

TEST_F(UpdateScriptRun, ReplacesTheClientByTheNewInstallerAndStartsIt) {
    std::vector<std::wstring> names = {L"quillmere.exe", L"my client.exe"};
    if (::GetOEMCP() == 936) names.push_back(L"客户端.exe");
    for (const std::wstring& name : names) {
        SCOPED_TRACE(utf8(name));
        prepare();
        const fs::path client = placeClient(name);
        const std::string output = runClient(client);
        EXPECT_EQ(output, "") << "the script kills the client before it can end by itself; exit code " << lastExitCode
                              << "\n" << whatHappened();

        // The mark is readable once the installer has run (a read can still fail for a moment
        // under Wine right after the installer renamed it into place).
        ASSERT_TRUE(waitFor([&] { return !readWholeFile(dir / "installer-ran.txt").empty() && !fs::exists(dir / "5update.bat"); },
                            kScriptTimeout))
            << whatHappened();
        EXPECT_EQ(readWholeFile(dir / "installer-ran.txt"), "setup.exe");
        std::map<fs::path, std::string> expected =
            untouched({{"setup.exe", "<new installer>"}, {"installer-ran.txt", "setup.exe"}});
        EXPECT_EQ(filesIn(dir), expected);
    }
}

// Another account planted "setup.exe" where the script puts the installer, in a form the script
// cannot delete: read-only, or a folder holding a file. The planted one never runs and stays as it
// was; the verified download is started all the same, moved as "setup.exe" into a folder the
// script has just made.
TEST_F(UpdateScriptRun, APlantedSetupThatCannotBeRemovedNeverRunsTheVerifiedInstallerDoes) {
    const std::string planted = installer + "planted";  // a program that would leave its mark too
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "a folder named setup.exe" : "a read-only setup.exe");
        prepare();
        fs::remove(dir / "setup.exe");
        if (asFolder) {
            fs::create_directory(dir / "setup.exe");
            writeAll(dir / "setup.exe" / "kept.txt", "the planted folder's file");
        } else {
            writeAll(dir / "setup.exe", planted);
            ASSERT_TRUE(::SetFileAttributesW((dir / "setup.exe").c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const fs::path client = placeClient(L"quillmere.exe");
        EXPECT_EQ(runClient(client), "") << "the script kills the client before it can end by itself\n" << whatHappened();
        ASSERT_TRUE(waitFor([&] { return !readWholeFile(dir / "installer-ran.txt").empty() && !fs::exists(dir / "5update.bat"); },
                            kScriptTimeout))
            << whatHappened();
        const std::string ran = readWholeFile(dir / "installer-ran.txt");
        EXPECT_TRUE(ran.starts_with("5update-") && ran.ends_with("\\setup.exe")) << ran;
        EXPECT_EQ(readWholeFile(dir / fs::path(ran)), installer) << "the verified download, moved";
        if (asFolder) {
            EXPECT_EQ(readWholeFile(dir / "setup.exe" / "kept.txt"), "the planted folder's file");
        } else {
            EXPECT_EQ(readWholeFile(dir / "setup.exe"), planted);
            ::SetFileAttributesW((dir / "setup.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        EXPECT_FALSE(fs::exists(dir / "VELDKAP.exe.tmp"));
        EXPECT_FALSE(fs::exists(client)) << "the client is replaced all the same";
        for (const auto& [name, content] : kBystanders) EXPECT_EQ(readWholeFile(dir / name), content);
    }
}

// A Western console code page cannot hold a Chinese name: cmd would misread it, kill nothing and
// delete nothing. The client refuses before writing any script and removes the download; the client
// and the older installer stay as they were.
TEST_F(UpdateScriptRun, ANameTheConsoleCodePageCannotHoldIsRefused) {
    if (::GetOEMCP() == 936) GTEST_SKIP() << "code page 936 holds Chinese names";
    placeClient(L"客户端.exe");
    const std::string output = runClient(dir / L"客户端.exe");
    EXPECT_EQ(output, "message " + std::string(qm::kBadExeNameMessage) + "\nreturned\n") << "exit code " << lastExitCode;
    EXPECT_EQ(filesIn(dir), untouched({{L"客户端.exe", "<client>"}, {"setup.exe", kOldInstaller}}));
}

// Something keeps the killed client's executable open: the script tries the delete for a while,
// then puts the installer in place and starts it all the same (the installer deals with a file in
// use); the user is never left with neither the client nor the installer running.
TEST_F(UpdateScriptRun, AnExecutableStillInUseStillLeadsToTheInstaller) {
    const fs::path client = placeClient(L"quillmere.exe");
    const HANDLE keeper = ::CreateFileW(client.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(keeper, INVALID_HANDLE_VALUE);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runClient(client), "") << "the script kills the client before it can end by itself\n" << whatHappened();
    ASSERT_TRUE(waitFor([&] { return !readWholeFile(dir / "installer-ran.txt").empty() && !fs::exists(dir / "5update.bat"); },
                        kScriptTimeout))
        << whatHappened();
    const auto took = std::chrono::steady_clock::now() - started;
    ::CloseHandle(keeper);
    EXPECT_GE(took, std::chrono::seconds(qm::kDeleteAttempts - 2)) << "the delete is retried about once a second";
    EXPECT_EQ(filesIn(dir), untouched({{"quillmere.exe", "<client>"},
                                       {"setup.exe", "<new installer>"},
                                       {"installer-ran.txt", "setup.exe"}}));
}

// The script runs in the client's folder, where another account may have put programs named like
// the system's own: "Taskkill.bat" and "ping.bat" there never run (the script calls both by their
// path in the system folder), and the update goes on as usual. The executable is held, so that the
// script's wait between deletes (ping) runs too.
TEST_F(UpdateScriptRun, ProgramsPlantedUnderTheNamesOfTaskkillAndPingNeverRun) {
    const fs::path client = placeClient(L"quillmere.exe");
    for (const char* name : {"Taskkill", "ping"}) {
        const std::string mark = std::string("planted-") + name + ".txt";
        writeAll(dir / (std::string(name) + ".bat"), "@echo off\r\necho ran>" + mark + "\r\n");
        writeAll(dir / (std::string(name) + ".cmd"), "@echo off\r\necho ran>" + mark + "\r\n");
    }
    const HANDLE keeper = ::CreateFileW(client.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(keeper, INVALID_HANDLE_VALUE);
    EXPECT_EQ(runClient(client), "") << "the system's Taskkill ends the client\n" << whatHappened();
    ASSERT_TRUE(waitFor([&] { return !readWholeFile(dir / "installer-ran.txt").empty() && !fs::exists(dir / "5update.bat"); },
                        kScriptTimeout))
        << whatHappened();
    ::CloseHandle(keeper);
    EXPECT_FALSE(fs::exists(dir / "planted-Taskkill.txt")) << whatHappened();
    EXPECT_FALSE(fs::exists(dir / "planted-ping.txt")) << whatHappened();
    EXPECT_EQ(readWholeFile(dir / "setup.exe"), installer);
}

}  // namespace
