#include "app/startup.h"

#include <functional>

#include "tests/unit/client_fixture.h"

namespace qm::test {
namespace {

using namespace mainwin;

const std::string kRefusal = "messageBox \"网络有问题！请稍后再试\" 0 none";
const std::string kAlreadyRunning = "messageBox \"程序已经运行！\" 0 none";

class StartupTest : public ClientTest {
protected:
    StartupTest() {
        runtime.environment["windir"] = "/win";
        serveUpdateInfo("1", "1.5");
        runtime.httpResponses[site("/guanggao/top.swf")] = toBytes("FWS-top");
        runtime.httpResponses[site("/guanggao/top1.swf")] = toBytes("FWS-top1");
    }

    void serveUpdateInfo(std::optional<std::string> internet, std::optional<std::string> version) {
        std::string text = "[网络连接]\r\n";
        if (internet) text += "Internet=" + *internet + "\r\n";
        text += "[当前版本]\r\n";
        if (version) text += "Version=" + *version + "\r\n";
        runtime.httpResponses[site("/up.txt")] = toBytes(text);
    }

    // Runs the creation handler; the exit code when the program ended, nullopt when it went on.
    std::optional<int> start() {
        try {
            runtime.raise({kWindow, "", EventKind::Created});
            return std::nullopt;
        } catch (const ProgramEnded& end) {
            return end.exitCode;
        }
    }

    bool called(const std::string& line) const {
        return std::find(runtime.calls.begin(), runtime.calls.end(), line) != runtime.calls.end();
    }
    bool touchedLockFile() const { return !runtime.callsStartingWith("fileExists /win").empty() ||
                                          !runtime.callsStartingWith("writeFile /win").empty(); }
};

TEST_F(StartupTest, ANormalStartHasExactlyTheseEffects) {
    EXPECT_EQ(start(), std::nullopt);
    const std::vector<std::string> expected = {
        "httpGet http://site.test/up.txt",
        "writeFile /opt/quillmere/up.ini <" + std::to_string(runtime.httpResponses[site("/up.txt")].size()) + " bytes>",
        "writeFile /win/Temp/test.tmp <0 bytes>",
        "openFile /win/Temp/test.tmp",
        "lockFile 3 0 0",
        "installSessionWatcher MainWindow",
        "httpGet http://site.test/guanggao/top.swf",  // the two fetched together
        "httpGet http://site.test/guanggao/top1.swf",
        "writeFile /opt/quillmere/top.swf <7 bytes>",
        "setProperty MainWindow/动画播放1 Movie=/opt/quillmere/top.swf",
        "writeFile /opt/quillmere/top1.swf <8 bytes>",
        "setProperty MainWindow/动画播放3 Movie=/opt/quillmere/top1.swf",
        "setProperty MainWindow/超文本浏览框1 Address=http://site.test/Index1.asp",
    };
    EXPECT_EQ(runtime.effects(), expected);
    // The two values come from the file just written (the fake reads its own files).
    EXPECT_EQ(client.state.networkFlag, "1");
    EXPECT_EQ(client.state.latestVersion, "1.5");
    EXPECT_EQ(client.state.lockFilePath, "/win/Temp/test.tmp");
    EXPECT_EQ(client.state.lockFileNumber, 3);
    EXPECT_EQ(client.state.previousWindowProc, 0x2000u);
}

TEST_F(StartupTest, NetworkFlagOtherThanOneRefusesBeforeAnythingElse) {
    struct Row {
        const char* what;
        std::optional<std::string> internet;
        bool emptyResponse;
    };
    const Row rows[] = {{"0", "0", false},         {"yes", "yes", false},  {"empty value", "", false},
                        {"missing key", std::nullopt, false}, {"no answer", "1", true}, {"1 and a blank", "1 x", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        runtime.calls.clear();
        serveUpdateInfo(row.internet, "1.6");
        if (row.emptyResponse) runtime.httpResponses.erase(site("/up.txt"));
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(called(kRefusal));
        EXPECT_FALSE(touchedLockFile());
        EXPECT_TRUE(runtime.callsStartingWith("installSessionWatcher").empty());
        EXPECT_TRUE(runtime.callsStartingWith("httpGet http://site.test/guanggao").empty());
        EXPECT_TRUE(runtime.callsStartingWith("loadWindow").empty());
        // Both values are read before the flag is tested.
        EXPECT_EQ(client.state.latestVersion, row.emptyResponse ? "" : "1.6");
        EXPECT_EQ(runtime.calls.back(), "endProgram 0");
        runtime.registerExitHook([] {});  // the fake's hook was used up by this end
    }
}

TEST_F(StartupTest, AFailedFetchOverwritesAnOldFile) {
    runtime.files["/opt/quillmere/up.ini"] = toBytes("[网络连接]\nInternet=1\n");
    runtime.httpResponses.erase(site("/up.txt"));
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(runtime.files.at("/opt/quillmere/up.ini").empty());
}

TEST_F(StartupTest, VersionDecidesWhetherTheUpdateWindowOpens) {
    struct Row {
        std::optional<std::string> version;
        bool opens;
    };
    for (const Row& row : {Row{"1.5", false}, Row{"1.6", true}, Row{"1.4", true}, Row{"1.50", true}}) {
        runtime.calls.clear();
        runtime.files.clear();
        serveUpdateInfo("1", row.version);
        EXPECT_EQ(start(), std::nullopt);  // cancelled (the fake closes it at once): start-up goes on
        EXPECT_EQ(called("loadWindow UpdateWindow modal"), row.opens) << row.version.value_or("(missing)");
        EXPECT_TRUE(called("setProperty MainWindow/超文本浏览框1 Address=http://site.test/Index1.asp"));
    }
}

// With the network flag "1" but no usable published version, the site offers nothing: the client
// starts as if it were up to date.
TEST_F(StartupTest, NoUsableVersionOffersNoUpdateAndStartsNormally) {
    struct Row {
        const char* what;
        std::string text;
    };
    const Row rows[] = {
        {"no version section", "[网络连接]\r\nInternet=1\r\n"},
        {"no Version key", "[网络连接]\r\nInternet=1\r\n[当前版本]\r\n"},
        {"empty Version", "[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=\r\n"},
        {"NUL in Version", "[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=1.6" + std::string(1, '\0') + "x\r\n"},
        {"control byte in Version", "[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=1.\x01" "6\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        runtime.calls.clear();
        runtime.files.clear();
        runtime.httpResponses[site("/up.txt")] = toBytes(row.text);
        EXPECT_EQ(start(), std::nullopt);
        EXPECT_FALSE(called("loadWindow UpdateWindow modal"));
        EXPECT_TRUE(runtime.callsStartingWith("messageBox").empty());
        EXPECT_FALSE(runtime.callsStartingWith("lockFile").empty());  // the start went on past the guard
        EXPECT_TRUE(called("setProperty MainWindow/超文本浏览框1 Address=http://site.test/Index1.asp"));
    }
}

TEST_F(StartupTest, UpdateWindowCancelledThenStartUpContinuesInOrder) {
    serveUpdateInfo("1", "1.6");
    runtime.whileModal["UpdateWindow"] = [this] {
        runtime.raise({"UpdateWindow", "按钮2", EventKind::Clicked});
    };
    EXPECT_EQ(start(), std::nullopt);
    const auto modal = std::find(runtime.calls.begin(), runtime.calls.end(), "loadWindow UpdateWindow modal");
    const auto cancel = std::find(runtime.calls.begin(), runtime.calls.end(), "destroyWindow UpdateWindow");
    const auto env = std::find(runtime.calls.begin(), runtime.calls.end(), "readEnvironment windir");
    ASSERT_NE(modal, runtime.calls.end());
    EXPECT_TRUE(modal < cancel && cancel < env);
}

TEST_F(StartupTest, SecondCopyChecksForUpdatesBeforeItIsRefused) {
    serveUpdateInfo("1", "1.6");
    runtime.files["/win/Temp/test.tmp"] = {};
    runtime.heldByOtherProcess.insert("/win/Temp/test.tmp");
    EXPECT_EQ(start(), 0);
    const auto update = std::find(runtime.calls.begin(), runtime.calls.end(), "loadWindow UpdateWindow modal");
    const auto refusal = std::find(runtime.calls.begin(), runtime.calls.end(), kAlreadyRunning);
    ASSERT_NE(update, runtime.calls.end());
    ASSERT_NE(refusal, runtime.calls.end());
    EXPECT_LT(update, refusal);
    EXPECT_TRUE(called("deleteFile /win/Temp/test.tmp"));
    EXPECT_TRUE(runtime.callsStartingWith("writeFile /win").empty());
    EXPECT_TRUE(runtime.callsStartingWith("installSessionWatcher").empty());
    EXPECT_EQ(runtime.calls.back(), "endProgram 0");
}

TEST_F(StartupTest, ALeftoverLockFileIsDeletedAndRecreatedSilently) {
    runtime.files["/win/Temp/test.tmp"] = {};
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_TRUE(called("deleteFile /win/Temp/test.tmp"));
    EXPECT_TRUE(called("writeFile /win/Temp/test.tmp <0 bytes>"));
    EXPECT_TRUE(runtime.callsStartingWith("messageBox").empty());
}

TEST_F(StartupTest, ACopyThatLosesTheLockRaceIsRefused) {
    runtime.lockSucceeds = false;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(called(kAlreadyRunning));
    EXPECT_TRUE(runtime.callsStartingWith("installSessionWatcher").empty());
}

// A lock file that another copy's delete left pending (older Windows) cannot be opened: no file
// number means another copy holds it, never a start without the guard.
TEST_F(StartupTest, ALockFileThatCannotBeOpenedCountsAsHeld) {
    runtime.openSucceeds = false;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(called("openFile /win/Temp/test.tmp"));
    EXPECT_TRUE(called(kAlreadyRunning));
    EXPECT_TRUE(runtime.callsStartingWith("lockFile").empty());
    EXPECT_TRUE(runtime.callsStartingWith("installSessionWatcher").empty());
    EXPECT_TRUE(runtime.callsStartingWith("httpGet http://site.test/guanggao").empty());
}

TEST_F(StartupTest, WithoutWindirTheLockFileLivesInTheFallbackDirectory) {
    runtime.environment.erase("windir");
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(client.state.lockFilePath, "/home/user/.local/share/Quillmere/Temp/test.tmp");
}

// Where the shared lock directory cannot hold a lock, the per-user one is used; a file that only
// cannot be deleted is not a running copy. Only a lock held by a running copy refuses the start.
TEST_F(StartupTest, GuardFallsBackToThePerUserLockDirectory) {
    const std::string shared = "/win/Temp/test.tmp";
    const std::string perUser = "/home/user/.local/share/Quillmere/Temp/test.tmp";
    struct Row {
        const char* what;
        std::function<void(FakeRuntime&)> arrange;
        const char* lockPath;  // "per-user" when this copy holds the per-user file; nullptr: none
        bool refused;
    };
    const Row rows[] = {
        {"shared directory not writable (or missing, or the path too long)",
         [](FakeRuntime& rt) { rt.unwritableDirectories.insert("/win/Temp"); }, "per-user", false},
        {"stale file of another account in the shared directory",
         [&](FakeRuntime& rt) {
             rt.files[shared] = {};
             rt.undeletable.insert(shared);
         },
         "per-user", false},
        {"running copy holds the shared file",
         [&](FakeRuntime& rt) {
             rt.files[shared] = {};
             rt.heldByOtherProcess.insert(shared);
         },
         nullptr, true},
        {"running copy holds the per-user file",
         [&](FakeRuntime& rt) {
             rt.unwritableDirectories.insert("/win/Temp");
             rt.files[perUser] = {};
             rt.heldByOtherProcess.insert(perUser);
         },
         nullptr, true},
        {"no lock anywhere",
         [](FakeRuntime& rt) {
             rt.unwritableDirectories.insert("/win/Temp");
             rt.unwritableDirectories.insert("/home/user/.local/share/Quillmere/Temp");
         },
         nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        runtime.calls.clear();
        runtime.files.clear();
        runtime.heldByOtherProcess.clear();
        runtime.undeletable.clear();
        runtime.unwritableDirectories.clear();
        runtime.warnings.clear();
        client.state.lockFileNumber = 0;
        row.arrange(runtime);
        EXPECT_EQ(start(), row.refused ? std::optional<int>(0) : std::nullopt);
        runtime.registerExitHook([] {});  // the fake's hook is used up by an end
        EXPECT_EQ(called(kAlreadyRunning), row.refused);
        if (row.lockPath) {
            EXPECT_NE(client.state.lockFileNumber, 0);
            EXPECT_EQ(client.state.lockFilePath, perUser);
            EXPECT_TRUE(runtime.files.count(perUser));
            EXPECT_TRUE(runtime.warnings.empty());
        } else if (!row.refused) {
            EXPECT_EQ(client.state.lockFileNumber, 0);
            ASSERT_EQ(runtime.warnings.size(), 1u);
            EXPECT_NE(runtime.warnings[0].find(perUser), std::string::npos) << runtime.warnings[0];
            EXPECT_TRUE(called("setProperty MainWindow/超文本浏览框1 Address=http://site.test/Index1.asp"));
        }
    }
}

TEST_F(StartupTest, AFailedBannerFetchWritesAnEmptyFileAndStillSetsTheMovie) {
    runtime.httpResponses.erase(site("/guanggao/top1.swf"));
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_TRUE(runtime.files.at("/opt/quillmere/top1.swf").empty());
    EXPECT_EQ(asText(mainProperty(kSmallBanner, Property::Movie)), "/opt/quillmere/top1.swf");
}

// Another account may have planted a file where the client writes its own (a portable copy in a
// folder others can write): a file the client could not write is never read back. Without the
// update information there is nothing to go on; a banner that could not be stored is not played.
struct UnwritableFile {
    const char* what;
    std::string path;
    bool refused;
};
void PrintTo(const UnwritableFile& row, std::ostream* out) { *out << row.what; }

class UnwritableFileTest : public StartupTest, public ::testing::WithParamInterface<UnwritableFile> {};

TEST_P(UnwritableFileTest, IsNeverReadBack) {
    const UnwritableFile& row = GetParam();
    runtime.files[row.path] = toBytes("[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=9.9\r\n");
    runtime.unwritable.insert(row.path);

    EXPECT_EQ(start(), row.refused ? std::optional<int>(0) : std::nullopt);
    EXPECT_TRUE(runtime.callsStartingWith("readIniValue " + row.path).empty());
    EXPECT_EQ(runtime.openWindows.count("UpdateWindow"), 0u);  // the planted version is not offered
    for (const auto banner : {kWideBanner, kSmallBanner}) EXPECT_NE(asText(mainProperty(banner, Property::Movie)), row.path);
    if (row.refused) {
        EXPECT_TRUE(called(kRefusal));
    } else {
        EXPECT_TRUE(called("setProperty MainWindow/超文本浏览框1 Address=http://site.test/Index1.asp"));
        const bool wide = row.path.ends_with("/top.swf");  // the other banner plays as usual
        EXPECT_EQ(asText(mainProperty(wide ? kSmallBanner : kWideBanner, Property::Movie)),
                  wide ? "/opt/quillmere/top1.swf" : "/opt/quillmere/top.swf");
    }
    EXPECT_EQ(runtime.warnings.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Startup, UnwritableFileTest,
                         ::testing::Values(UnwritableFile{"UpdateInformation", "/opt/quillmere/up.ini", true},
                                           UnwritableFile{"WideBanner", "/opt/quillmere/top.swf", false},
                                           UnwritableFile{"SmallBanner", "/opt/quillmere/top1.swf", false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(StartupTest, WindowsPathsUseBackslashes) {
    runtime.separator = '\\';
    runtime.runDirectory = "C:\\Program Files\\Q";
    runtime.environment["windir"] = "C:\\Windows";
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_TRUE(called("readIniValue C:\\Program Files\\Q\\up.ini 网络连接 Internet"));
    EXPECT_EQ(client.state.lockFilePath, "C:\\Windows\\Temp\\test.tmp");
}

}  // namespace
}  // namespace qm::test
