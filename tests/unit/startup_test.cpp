#include "app/startup.h"

#include <algorithm>
#include <functional>

#include "tests/unit/client_fixture.h"
#include "update/update_messages.h"

namespace qm::test {
namespace {

using namespace mainwin;

const std::string kRefusal = "messageBox \"网络有问题！请稍后再试\" 0 none";
const std::string kAlreadyRunning = "messageBox \"程序已经运行！\" 0 none";

class StartupTest : public ClientTest {
protected:
    StartupTest() {
        // A build that can carry out an update: UpdateWindow is what a new version brings.
        runtime.dialect = ScriptDialect::WindowsBatch;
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
        "listenForActivation",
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

// The update information and the banners after it share 20 s of waiting on the network: what the
// first fetch took is what the banners have less.
TEST_F(StartupTest, TheStartUpFetchesShareTwentySecondsOfWaitingOnTheNetwork) {
    const NetworkDeadline begin = runtime.networkClock;
    runtime.httpLatency[site("/up.txt")] = std::chrono::seconds(8);
    EXPECT_EQ(start(), std::nullopt);
    ASSERT_EQ(runtime.httpDeadlines.size(), 3u);
    EXPECT_EQ(runtime.httpDeadlines[0], begin + std::chrono::seconds(20));
    EXPECT_EQ(runtime.httpDeadlines[1], begin + std::chrono::seconds(20));  // 8 s later, 12 s left
    EXPECT_EQ(runtime.httpDeadlines[2], runtime.httpDeadlines[1]);

    // A site that does not answer within the 20 s: the fetch is cut there and counts as no network.
    runtime.calls.clear();
    runtime.httpDeadlines.clear();
    runtime.files.clear();
    runtime.httpLatency[site("/up.txt")] = std::chrono::minutes(5);
    EXPECT_EQ(start(), 0);  // nothing came: the network counts as unusable
    EXPECT_TRUE(called(kRefusal));
}

// Time spent reading the update window at start (or watching its download) is not waiting on the
// network: after a minute in it and 取消, both banners are still fetched and played.
TEST_F(StartupTest, BannersAreFetchedAndPlayedAfterAMinuteInTheUpdateWindowAtStart) {
    serveUpdateInfo("1", "1.6");
    runtime.httpLatency[site("/up.txt")] = std::chrono::seconds(3);
    runtime.whileModal["UpdateWindow"] = [this] {
        runtime.networkClock += std::chrono::minutes(1);
        runtime.raise({"UpdateWindow", "按钮2", EventKind::Clicked});
    };
    const NetworkDeadline begin = runtime.networkClock;
    EXPECT_EQ(start(), std::nullopt);
    ASSERT_TRUE(called("loadWindow UpdateWindow modal"));
    EXPECT_TRUE(called("httpGet http://site.test/guanggao/top.swf"));
    EXPECT_TRUE(called("httpGet http://site.test/guanggao/top1.swf"));
    ASSERT_EQ(runtime.httpDeadlines.size(), 3u);
    EXPECT_EQ(runtime.httpDeadlines[1], begin + std::chrono::seconds(3) + std::chrono::minutes(1) + std::chrono::seconds(17));
    EXPECT_EQ(runtime.files.at("/opt/quillmere/top.swf"), toBytes("FWS-top"));
    EXPECT_EQ(runtime.files.at("/opt/quillmere/top1.swf"), toBytes("FWS-top1"));
    EXPECT_EQ(asText(mainProperty(kWideBanner, Property::Movie)), "/opt/quillmere/top.swf");
    EXPECT_EQ(asText(mainProperty(kSmallBanner, Property::Movie)), "/opt/quillmere/top1.swf");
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
    // An earlier version (1.4) is never offered: it would put an older release over this one.
    for (const Row& row : {Row{"1.5", false}, Row{"1.6", true}, Row{"1.4", false}, Row{"1.50", true},
                           Row{"1.6 正式版", true}}) {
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

// A build that cannot carry out the update (no way to run the installer here, or no publisher
// certificate) offers no UpdateWindow: it tells the user once per published version, after the
// start-up is done, and remembers the version told in the per-user data directory.
TEST_F(StartupTest, AnUpdateThatCannotSucceedIsToldOncePerVersionNeverOffered) {
    const std::string record = "/home/user/.local/share/Quillmere/update-notice.ini";
    const std::string byPackage = "网站发布了新版本 1.7，您目前的版本是 1.5。\n本系统上不能在线升级，请安装新版本的软件包。"
                                  "\n软件包的发布页：http://site.test/Index1.asp";
    const std::string notAvailable = "网站发布了新版本 1.7，您目前的版本是 1.5。\n本程序的这个版本没有发布者证书，不提供在线升级，"
                                     "请从发布者处获取并安装新版本。\n软件包的发布页：http://site.test/Index1.asp";
    struct Row {
        const char* what;
        ScriptDialect dialect;
        bool anchors;
        std::optional<std::string> toldBefore;
        std::string notice;  // empty: none
        bool offersWindow;
    };
    const Row rows[] = {
        {"Windows with anchors", ScriptDialect::WindowsBatch, true, std::nullopt, "", true},
        {"Windows with anchors, told before", ScriptDialect::WindowsBatch, true, "1.7", "", true},
        {"Windows without anchors", ScriptDialect::WindowsBatch, false, std::nullopt, notAvailable, false},
        {"Windows without anchors, told before", ScriptDialect::WindowsBatch, false, "1.7", "", false},
        {"no installer here", ScriptDialect::PosixShell, true, std::nullopt, byPackage, false},
        {"no installer here, no anchors", ScriptDialect::PosixShell, false, std::nullopt, byPackage, false},
        {"no installer here, told before", ScriptDialect::PosixShell, true, "1.7", "", false},
        {"no installer here, an older version told", ScriptDialect::PosixShell, true, "1.6", byPackage, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        runtime.calls.clear();
        runtime.files.clear();
        runtime.uiTasks.clear();
        runtime.dialect = row.dialect;
        runtime.trustAnchorsPresent = row.anchors;
        if (row.toldBefore) runtime.files[record] = toBytes("\xEF\xBB\xBF[Update]\r\nNoticeShownFor=" + *row.toldBefore + "\r\n");
        serveUpdateInfo("1", "1.7");
        EXPECT_EQ(start(), std::nullopt);
        EXPECT_EQ(called("loadWindow UpdateWindow modal"), row.offersWindow);
        // The start-up runs to its end before anything is shown.
        EXPECT_TRUE(called("setProperty MainWindow/超文本浏览框1 Address=http://site.test/Index1.asp"));
        EXPECT_TRUE(runtime.callsStartingWith("showNotice").empty());
        runtime.runUiTasks();
        const std::vector<std::string> shown = runtime.callsStartingWith("showNotice");
        if (row.notice.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{"showNotice \"" + row.notice + "\" 64 \"提示\""});
        }
        EXPECT_TRUE(runtime.callsStartingWith("messageBox").empty());
        EXPECT_TRUE(downloads.starts.empty());
        const std::string remembered = runtime.readIniValue(record, "Update", "NoticeShownFor", "");
        EXPECT_EQ(remembered, row.offersWindow ? row.toldBefore.value_or("") : "1.7");
    }
}

TEST_F(StartupTest, ANoticeThatCannotBeRememberedIsToldAgainNextTime) {
    runtime.dialect = ScriptDialect::PosixShell;
    runtime.unwritable.insert("/home/user/.local/share/Quillmere/update-notice.ini");
    serveUpdateInfo("1", "1.7");
    for (int run = 0; run < 2; ++run) {
        runtime.calls.clear();
        EXPECT_EQ(start(), std::nullopt);
        runtime.runUiTasks();
        EXPECT_EQ(runtime.callsStartingWith("showNotice").size(), 1u) << "run " << run;
    }
    EXPECT_FALSE(runtime.warnings.empty());
}

// "在线升级" tells the same as the notice, every time it is chosen, whatever was told at start.
TEST_F(StartupTest, MenuCheckTellsWhatTheNoticeTells) {
    serveUpdateInfo("1", "1.7");
    struct Row {
        ScriptDialect dialect;
        bool anchors;
        std::string_view whatToDo;  // empty: UpdateWindow opens
    };
    for (const Row& row : {Row{ScriptDialect::WindowsBatch, true, {}},
                           Row{ScriptDialect::WindowsBatch, false, kNoOnlineUpdateNewerMessage},
                           Row{ScriptDialect::PosixShell, true, kInstallNewerPackageMessage}}) {
        runtime.calls.clear();
        runtime.dialect = row.dialect;
        runtime.trustAnchorsPresent = row.anchors;
        EXPECT_EQ(start(), std::nullopt);
        runtime.runUiTasks();
        for (int choice = 0; choice < 2; ++choice) {
            runtime.calls.clear();
            runtime.raise({kWindow, kMenuOnlineUpdate, EventKind::MenuSelected});
            EXPECT_EQ(called("loadWindow UpdateWindow modal"), row.whatToDo.empty());
            const std::string box = "messageBox \"网站发布了新版本 1.7，您目前的版本是 1.5。" + std::string(row.whatToDo) +
                                    "\n软件包的发布页：http://site.test/Index1.asp\" 64 \"提示\"";
            EXPECT_EQ(called(box), !row.whatToDo.empty()) << std::string(row.whatToDo);
            EXPECT_TRUE(runtime.callsStartingWith("httpGet").empty());
        }
    }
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

// A refused copy asks the running one to come to the front once its message has been read, and ends
// the same way whether or not that copy answered.
TEST_F(StartupTest, ARefusedCopyAsksTheRunningOneForItsWindowAfterTheMessage) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        runtime.calls.clear();
        runtime.activationAnswered = answered;
        runtime.files["/win/Temp/test.tmp"] = {};
        runtime.heldByOtherProcess.insert("/win/Temp/test.tmp");
        EXPECT_EQ(start(), 0);
        const std::vector<std::string> tail(runtime.calls.end() - 3, runtime.calls.end());
        EXPECT_EQ(tail, (std::vector<std::string>{kAlreadyRunning, "requestActivation", "endProgram 0"}));
        EXPECT_TRUE(runtime.callsStartingWith("listenForActivation").empty());
    }
}

// The copy that runs restores its window from the tray when a refused copy asks.
TEST_F(StartupTest, TheRunningCopyRestoresItsWindowWhenALaterCopyAsks) {
    EXPECT_EQ(start(), std::nullopt);
    ASSERT_TRUE(runtime.activationListener);
    runtime.calls.clear();
    runtime.activationListener();
    EXPECT_EQ(runtime.effects(),
              (std::vector<std::string>{"setProperty MainWindow/ Visible=true", "setProperty MainWindow/ PositionState=0",
                                        "setTrayIcon MainWindow <0 bytes> none"}));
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
// folder others can write): a file the client could not write is never read back. The update
// information is then read from what was fetched; a banner that could not be stored is not played.
struct UnwritableFile {
    const char* what;
    std::string path;
};
void PrintTo(const UnwritableFile& row, std::ostream* out) { *out << row.what; }

class UnwritableFileTest : public StartupTest, public ::testing::WithParamInterface<UnwritableFile> {};

TEST_P(UnwritableFileTest, IsNeverReadBack) {
    const UnwritableFile& row = GetParam();
    runtime.files[row.path] = toBytes("[网络连接]\r\nInternet=0\r\n[当前版本]\r\nVersion=9.9\r\n");
    runtime.unwritable.insert(row.path);

    EXPECT_EQ(start(), std::nullopt);  // the network was fine: the client starts
    EXPECT_TRUE(runtime.callsStartingWith("readIniValue " + row.path).empty());
    EXPECT_EQ(runtime.openWindows.count("UpdateWindow"), 0u);  // the planted version is not offered
    for (const auto banner : {kWideBanner, kSmallBanner}) EXPECT_NE(asText(mainProperty(banner, Property::Movie)), row.path);
    EXPECT_TRUE(called("setProperty MainWindow/超文本浏览框1 Address=http://site.test/Index1.asp"));
    if (row.path.ends_with(".swf")) {
        const bool wide = row.path.ends_with("/top.swf");  // the other banner plays as usual
        EXPECT_EQ(asText(mainProperty(wide ? kSmallBanner : kWideBanner, Property::Movie)),
                  wide ? "/opt/quillmere/top1.swf" : "/opt/quillmere/top.swf");
    }
    EXPECT_EQ(runtime.warnings.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Startup, UnwritableFileTest,
                         ::testing::Values(UnwritableFile{"UpdateInformation", "/opt/quillmere/up.ini"},
                                           UnwritableFile{"WideBanner", "/opt/quillmere/top.swf"},
                                           UnwritableFile{"SmallBanner", "/opt/quillmere/top1.swf"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A full disk or a folder the client may not write: the update information fetched still decides,
// a newer version is offered and a network flag other than "1" still refuses.
TEST_F(StartupTest, UpdateInformationThatCannotBeStoredIsReadFromWhatWasFetched) {
    runtime.unwritableDirectories.insert("/opt/quillmere");
    serveUpdateInfo("1", "1.6");
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(client.state.networkFlag, "1");
    EXPECT_EQ(client.state.latestVersion, "1.6");
    EXPECT_TRUE(called("loadWindow UpdateWindow modal"));
    EXPECT_FALSE(called(kRefusal));

    runtime.calls.clear();
    serveUpdateInfo("0", "1.5");
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(called(kRefusal));
}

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
