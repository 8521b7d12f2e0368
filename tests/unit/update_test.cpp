/*
 * Drives the client's self-update from the click in the update window to the batch script that
 * starts the downloaded installer. Window events raised on the fake runtime reach the client's
 * handlers; the fake download service records the parameters of a start, and the tests call the
 * recorded event callback by hand in place of a real transfer. What the callback queues for the UI
 * thread waits until runUiTasks, and a successful hand-over surfaces as the ProgramEnded
 * exception. The tests judge results from the runtime's log of calls, its files, held locks and
 * window properties, so they clear the log just before the step they look at.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/unit/client_fixture.h"
#include "update/installer_download.h"
#include "update/replacement_script.h"
#include "update/update_check.h"
#include "update/update_messages.h"
#include "update/update_window.h"

namespace qm::test {
namespace {

// Shares one client, runtime and download service per test, so a second click or tick within a
// test meets the state that the first one left.
class UpdateTest : public ClientTest {
protected:
    // The log is emptied after loading, so that the calls made while the window is built do not
    // count in comparisons of the whole log, as in the cancel test.
    void openUpdateWindow() {
        runtime.loadWindow(updateWindowForm(), false);
        runtime.calls.clear();
    }
    // Reads back the property the timer handler last set, so it shows a new value only after
    // tick().
    int barPosition() const { return asInt(runtime.property(updatewin::kWindow, updatewin::kProgressBar, Property::Position)); }
    // Raises the timer event directly, so no real time passes. The handler takes the received
    // bytes from the download service and the total from the client's state.
    void tick() { runtime.raise({updatewin::kWindow, updatewin::kTimer, EventKind::Timer}); }
};

// The percentage is 100 * received / total, rounded to a whole number: 2 of 3 is 66.67 and shows
// 67. A total of 0 or NaN gives 0 instead of a division that has no usable result.
TEST_F(UpdateTest, ProgressShowsWholePercent) {
    struct Row {
        std::int32_t received;
        double total;
        int shown;
    };
    // The two rows with 200 fix the rounding rule: 1 of 200 is 0.5 and must give 1, -1 of 200 is
    // -0.5 and must give -1. Truncation, or rounding halves to even, would give 0 for both.
    const Row rows[] = {
        {512000, 1024000, 50}, {1, 3, 33},   {2, 3, 67},  {3, 3, 100}, {0, 3, 0},
        {5, 3, 167},  // above the size: above 100, which the bar shows full
        {0, 0, 0},    {100, 0, 0},  // total not yet known
        {100, std::numeric_limits<double>::quiet_NaN(), 0}, {-5, 10, -50},
        {1, 200, 1}, {-1, 200, -1},  // halves round away from zero
    };
    // One window serves all rows, so a row also has to overwrite the position of the row before
    // it: 0 of 0 comes after a higher value and must bring the bar back to 0.
    openUpdateWindow();
    for (const Row& row : rows) {
        downloads.transferredBytes = row.received;
        client.state.totalBytes = row.total;
        tick();
        EXPECT_EQ(barPosition(), row.shown) << row.received << " of " << row.total;
    }
}

TEST_F(UpdateTest, WindowOpensWithItsTextsAndCancelDestroysIt) {
    openUpdateWindow();
    EXPECT_EQ(asText(runtime.property(updatewin::kWindow, updatewin::kLabel, Property::Caption)), "  检测到最新版本  ");
    runtime.raise({updatewin::kWindow, updatewin::kCancelButton, EventKind::Clicked});
    // The whole log is compared, so cancelling before an upgrade may do nothing but destroy the
    // window: no lock is taken and no message is shown.
    EXPECT_EQ(runtime.calls, std::vector<std::string>{"destroyWindow UpdateWindow"});
    EXPECT_TRUE(downloads.starts.empty());
}

TEST_F(UpdateTest, UpgradeFillsTheRecordAndStartsTheTransfer) {
    openUpdateWindow();
    runtime.raise({updatewin::kWindow, updatewin::kUpgradeButton, EventKind::Clicked});
    EXPECT_EQ(asText(runtime.property(updatewin::kWindow, updatewin::kLabel, Property::Caption)), "正在更新 请等待...");
    ASSERT_EQ(downloads.starts.size(), 1u);
    const DownloadParams& p = downloads.starts[0].params;
    // The cell word is 0 at the first start and 7 at the second one below. The 7 shows that the
    // second start is handed the same cell with its content kept, not a fresh one.
    EXPECT_EQ(downloads.starts[0].cellWord, 0u);
    EXPECT_EQ(p.receiveBufferKiB, 4096);
    EXPECT_EQ(p.url, "http://site.test/setup.exe");
    // In the program's own directory (the process's current directory plays no part).
    EXPECT_EQ(p.localFile, "/opt/quillmere/VELDKAP.exe.tmp");
    EXPECT_EQ(p.loginName, "anonymous");
    EXPECT_EQ(p.loginPassword, "guest@example.org");
    EXPECT_EQ(p.retryCount, 5);
    // With resumption off, bytes left in the temporary file by an earlier attempt are not
    // continued.
    EXPECT_EQ(p.resumePartial, 0);
    EXPECT_EQ(p.connectTimeoutMs, 5000);
    EXPECT_EQ(p.answerTimeoutMs, 5000);
    EXPECT_EQ(p.stallTimeoutMs, 10000);
    EXPECT_EQ(p.retryDelayMs, 1000);
    EXPECT_EQ(p.writeChunkBytes, 10240);
    EXPECT_EQ(p.progressStepBytes, 1024);
    EXPECT_EQ(p.speedLimitBytesPerSecond, 0);
    EXPECT_TRUE(static_cast<bool>(p.eventCallback));
    EXPECT_EQ(p.reservedText, "");
    EXPECT_EQ(p.connectionCount, 1);
    EXPECT_EQ(p.extensionList, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
    EXPECT_EQ(p.reservedData1, "");
    EXPECT_EQ(p.reservedData2, "");
    // That is 67108864 bytes, the upper limit handed to the transfer for the size of the
    // installer.
    EXPECT_EQ(p.maxBytes, 64 * 1024 * 1024);  // the setting
    EXPECT_EQ(p.lowSpeedBytesPerSecond, 1024);
    EXPECT_EQ(p.lowSpeedSeconds, 30);
    // The update lock first, then the label.
    const auto& calls = runtime.calls;
    // Gives the index of a call in the log. A call that was never made gets calls.size(), one past
    // the last index, which the two comparisons below have to allow for.
    const auto position = [&calls](std::string_view call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // Fails if the lock was not taken at all, because its position would then be calls.size() and
    // could not be less than another. The order matters because a copy that fails to get the lock
    // must leave the offer text standing.
    EXPECT_LT(position("takeLock /opt/quillmere/5update.lock"), position("setProperty UpdateWindow/标签1 Caption=正在更新 请等待..."));
    // Proves that the label call is in the log. Without this check a missing label call would get
    // the end position and still satisfy the order test above.
    EXPECT_LT(position("setProperty UpdateWindow/标签1 Caption=正在更新 请等待..."), static_cast<long>(calls.size()));
    // "升级" again: every step again, on the same task cell, under the lock this copy holds.
    runtime.raise({updatewin::kWindow, updatewin::kUpgradeButton, EventKind::Clicked});
    ASSERT_EQ(downloads.starts.size(), 2u);
    EXPECT_EQ(downloads.starts[1].cellWord, 7u);
    // Two clicks but one takeLock in the log: the second click has to notice that this client
    // already holds the lock rather than ask for it again.
    EXPECT_EQ(runtime.callsStartingWith("takeLock").size(), 1u);
    EXPECT_EQ(runtime.heldLocks.size(), 1u);
}

// The three obstacles all have to stop the upgrade before the transfer starts. The message names
// the reason, the window goes on offering the update, and no lock stays held.
TEST_F(UpdateTest, UpgradeThatCannotGoOnDownloadsNothing) {
    struct Row {
        const char* what;
        std::function<void(FakeRuntime&)> arrange;
        std::string message;
    };
    const Row rows[] = {
        {"no publisher certificate", [](FakeRuntime& rt) { rt.trustAnchorsPresent = false; },
         std::string(kNoPublisherCertificateMessage)},
        {"another copy updates", [](FakeRuntime& rt) { rt.lockedByOtherProcess.insert("/opt/quillmere/5update.lock"); },
         std::string(kUpdateBusyMessage)},
        {"lock cannot be made", [](FakeRuntime& rt) { rt.unwritable.insert("/opt/quillmere/5update.lock"); },
         std::string(kUpdateDirectoryUnwritableMessage) + "/opt/quillmere"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh runtime, service and client for each row keep the obstacle arranged for one row
        // from reaching the next.
        FakeRuntime rt;
        FakeDownloadService service;
        Client other{rt, service, testSettings(), {}};
        initDownloadState(other);
        // This client is not the fixture's, so its events have to be routed by hand; without the
        // sink the click would not reach its handlers.
        rt.setEventSink([&other](const Event& event) { return dispatchEvent(other, event); });
        rt.loadWindow(updateWindowForm(), false);
        // The obstacle is put in place after the window has opened, so it is the click that must
        // detect it. Clearing the log afterwards leaves just the calls made by the click.
        row.arrange(rt);
        rt.calls.clear();
        rt.raise({updatewin::kWindow, updatewin::kUpgradeButton, EventKind::Clicked});
        EXPECT_TRUE(service.starts.empty());
        EXPECT_EQ(rt.callsStartingWith("messageBox"), std::vector<std::string>{"messageBox \"" + row.message + "\" 64 \"提示\""});
        EXPECT_EQ(asText(rt.property(updatewin::kWindow, updatewin::kLabel, Property::Caption)), kUpdateOfferCaption);
        EXPECT_TRUE(rt.heldLocks.empty());
        // A refused upgrade must not tidy up the temporary file: when another copy holds the lock,
        // that file may be the download the other copy is writing.
        EXPECT_TRUE(rt.callsStartingWith("deleteFile").empty());
    }
}

TEST_F(UpdateTest, DownloadEvents) {
    // The hand-over at the end runs a script only for the batch dialect; with the fixture's own
    // dialect the finished download would be removed and nothing would run.
    runtime.dialect = ScriptDialect::WindowsBatch;
    openUpdateWindow();
    runtime.raise({updatewin::kWindow, updatewin::kUpgradeButton, EventKind::Clicked});
    const auto callback = downloads.starts.at(0).params.eventCallback;
    // These codes must be answered with 0 and otherwise ignored. The 999 stands in the argument
    // that carries the size for kDownloadSizeKnown, so a handler that did not look at the code
    // would store it as the total.
    for (int code : {6, 7, 8, 9, 16, 18, 0, -1}) EXPECT_EQ(callback(DownloadEvent(code), 1, 999, 2, 3), 0);
    EXPECT_EQ(client.state.totalBytes.load(), 0.0);
    EXPECT_TRUE(runtime.uiTasks.empty());

    // The size comes in the third argument and goes straight into the client's state, from where
    // the next timer tick reads it.
    EXPECT_EQ(callback(kDownloadSizeKnown, 0, 1024000, 0, 0), 0);
    EXPECT_EQ(client.state.totalBytes.load(), 1024000.0);

    runtime.calls.clear();
    EXPECT_EQ(callback(kDownloadFinished, 0, 0, 0, 0), 0);
    // Nothing is shown on the caller's thread: the message and the hand-over wait for the UI thread.
    EXPECT_TRUE(runtime.callsStartingWith("messageBox").empty());
    // Running the queued task shows the message and then hands over to the script, which ends the
    // program. The fake runtime turns that end into an exception, so the log can still be
    // examined.
    EXPECT_THROW(runtime.runUiTasks(), ProgramEnded);
    const auto shown = runtime.callsStartingWith("messageBox");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "messageBox \"下载完成\" 64 \"提示\"");
    EXPECT_FALSE(runtime.callsStartingWith("runCommand").empty());
}

TEST_F(UpdateTest, FailedDownloadOffersTheUpdateAgain) {
    openUpdateWindow();
    runtime.raise({updatewin::kWindow, updatewin::kUpgradeButton, EventKind::Clicked});
    const auto callback = downloads.starts.at(0).params.eventCallback;
    callback(kDownloadSizeKnown, 0, 1000, 0, 0);
    // 370 of the 1000 bytes announced gives 37, so the bar stands at a value other than 0 and its
    // later reset can be seen.
    downloads.transferredBytes = 370;
    tick();
    EXPECT_EQ(barPosition(), 37);
    // The test places the partial file itself, since no bytes are really transferred. Without it
    // the check for its removal would prove nothing.
    runtime.files["/opt/quillmere/VELDKAP.exe.tmp"] = Bytes(370, 1);

    runtime.calls.clear();
    EXPECT_EQ(callback(kDownloadFailed, 0, 0, 28, 0), 0);
    EXPECT_TRUE(runtime.callsStartingWith("messageBox").empty());  // shown on the UI thread only
    // No exception is expected here: unlike a finished download, a failed one leaves the client
    // running.
    runtime.runUiTasks();
    EXPECT_EQ(asText(runtime.property(updatewin::kWindow, updatewin::kLabel, Property::Caption)), "  检测到最新版本  ");
    EXPECT_EQ(barPosition(), 0);
    EXPECT_EQ(runtime.callsStartingWith("messageBox"), std::vector<std::string>{"messageBox \"下载失败，请稍后再试。\" 64 \"提示\""});
    EXPECT_EQ(runtime.files.count("/opt/quillmere/VELDKAP.exe.tmp"), 0u) << "the partial download is removed";
    EXPECT_TRUE(runtime.heldLocks.empty()) << "the update lock is given back";
    // The failed transfer's count stays with the service; the bar does not take it up again.
    tick();
    // The service still reports 370 bytes, so a tick that measured them against the old total of
    // 1000 would bring back 37.
    EXPECT_EQ(barPosition(), 0);

    // "升级" starts afresh.
    runtime.raise({updatewin::kWindow, updatewin::kUpgradeButton, EventKind::Clicked});
    ASSERT_EQ(downloads.starts.size(), 2u);
    EXPECT_EQ(downloads.starts[1].params.resumePartial, 0) << "a new download, not a resumed one";
    EXPECT_EQ(asText(runtime.property(updatewin::kWindow, updatewin::kLabel, Property::Caption)), "正在更新 请等待...");
    // The failure gave the lock back, so this click had to take it anew; one held lock shows that
    // it did.
    EXPECT_EQ(runtime.heldLocks.size(), 1u);
}

TEST_F(UpdateTest, CompletionWithoutSizeAndAfterCancelStillReplaces) {
    runtime.dialect = ScriptDialect::WindowsBatch;
    openUpdateWindow();
    runtime.raise({updatewin::kWindow, updatewin::kUpgradeButton, EventKind::Clicked});
    // Cancelling destroys the window but does not stop the transfer. The completion that follows
    // therefore has to work without a window, and here also without a size ever having been
    // announced.
    runtime.raise({updatewin::kWindow, updatewin::kCancelButton, EventKind::Clicked});
    downloads.starts.at(0).params.eventCallback(kDownloadFinished, 0, 0, 0, 0);
    EXPECT_THROW(runtime.runUiTasks(), ProgramEnded);
    EXPECT_EQ(runtime.callsStartingWith("runCommand").size(), 1u);
}

// The length limit lies between the rows of 64 and 65 characters. "1.5.0" orders the same as "1.5"
// but is written differently, so it is still offered; identical text is not.
TEST_F(UpdateTest, MenuCheckComparesWithTheVersionReadAtStart) {
    runtime.dialect = ScriptDialect::WindowsBatch;  // a build that can carry out the update
    const std::string upToDate = "messageBox \"您目前是最新版！\" 0 none";
    struct Row {
        std::string latest;
        bool opensWindow;
    };
    // A version that differs is offered, whatever it is written with ("1.6 正式版", markup: the
    // update window never shows it), unless it orders before the own one. Without a usable
    // published version (empty, a control byte, broken UTF-8, longer than any version) the menu
    // check has nothing to offer either.
    for (const Row& row : {Row{"1.5", false}, Row{"1.6", true}, Row{"1.50", true}, Row{"1.5.0", true}, Row{"", false},
                           Row{std::string("1.6\0", 4), false}, Row{"1.\x01" "6", false}, Row{"1.6\xE6\xAD", false},
                           Row{"1.6-beta_2+b", true}, Row{std::string(64, 'b'), true}, Row{std::string(65, 'b'), false},
                           Row{"<a href=\"ssh://h/x\">1.6</a>", true}, Row{"1.6 正式版", true},
                           Row{"1.6 beta", true}, Row{"1.6\xE3\x80\x80", true}}) {
        // The published version is set directly in the client's state. The menu has to decide from
        // that value, which is why no httpGet may appear in the log below.
        client.state.latestVersion = row.latest;
        runtime.calls.clear();
        runtime.raise({mainwin::kWindow, mainwin::kMenuOnlineUpdate, EventKind::MenuSelected});
        EXPECT_EQ(!runtime.callsStartingWith("loadWindow UpdateWindow modal").empty(), row.opensWindow) << row.latest;
        // The two outcomes exclude each other: either the update window opens or the message
        // appears once.
        EXPECT_EQ(runtime.callsStartingWith(upToDate).size(), row.opensWindow ? 0u : 1u) << row.latest;
        EXPECT_TRUE(runtime.callsStartingWith("httpGet").empty());
    }
}

// An earlier release is never put over the client, even by a build that could install it: the
// menu says the client is up to date and why the published version is not taken. A version that
// may not be shown is left out of the words.
TEST_F(UpdateTest, AnEarlierPublishedVersionIsNeverOffered) {
    runtime.dialect = ScriptDialect::WindowsBatch;
    // The first number that differs decides: in "1.4.9" the 4 is below 5, so the 9 has no say. The
    // last row is 42 characters long and counts as 1.0; it can be ordered, and yet it is too long
    // to be named in the message.
    const std::pair<std::string, std::string> rows[] = {
        {"1.4", "您目前是最新版！\n网站发布的版本 1.4 比您目前的版本 1.5 旧，不会用它替换您的版本。"},
        {"1.4.9", "您目前是最新版！\n网站发布的版本 1.4.9 比您目前的版本 1.5 旧，不会用它替换您的版本。"},
        {"0.99", "您目前是最新版！\n网站发布的版本 0.99 比您目前的版本 1.5 旧，不会用它替换您的版本。"},
        {"1." + std::string(40, '0'), "您目前是最新版！\n网站发布的版本比您目前的版本 1.5 旧，不会用它替换您的版本。"},
    };
    for (const auto& [published, told] : rows) {
        client.state.latestVersion = published;
        EXPECT_EQ(publishedVersionStanding(client), PublishedVersionStanding::Earlier) << published;
        // An earlier version does not count as different although its text is, and that is what
        // keeps the update window closed.
        EXPECT_FALSE(versionDiffers(client)) << published;
        runtime.calls.clear();
        runtime.raise({mainwin::kWindow, mainwin::kMenuOnlineUpdate, EventKind::MenuSelected});
        EXPECT_EQ(runtime.callsStartingWith("messageBox"), std::vector<std::string>{"messageBox \"" + told + "\" 0 none"})
            << published;
        EXPECT_TRUE(runtime.callsStartingWith("loadWindow").empty()) << published;
    }
}

// The whole batch script for a directory and an executable name as it stands in the script (quoted);
// without `replaceProgram` the program file is left in place.
std::string batchScriptFor(std::string_view directory, std::string_view quotedName, bool replaceProgram = true) {
    // The script uses relative file names from here on, so it must leave at once if the change of
    // directory fails; otherwise it would delete and rename files somewhere else. The directory is
    // inserted before NAME is replaced, so it must not contain that word itself.
    std::string text = "@echo off\r\ncd /d \"" + std::string(directory) +
                       "\"\r\nif errorlevel 1 Exit\r\n\"%SystemRoot%\\System32\\taskkill.exe\" /f /im NAME\r\n";
    // The download under its final name, or else moved into a folder the script makes; each step
    // checked on disk, and the script ends when neither works.
    text += "if exist setup.exe\\* goto otherFolder\r\n"
            "Del setup.exe\r\n"
            "if exist setup.exe goto otherFolder\r\n"
            "ren VELDKAP.exe.tmp setup.exe\r\n"
            "if exist VELDKAP.exe.tmp goto otherFolder\r\n"
            "if not exist setup.exe goto end\r\n"
            "set installer=setup.exe\r\n"
            "goto placed\r\n"
            ":otherFolder\r\n"
            "set folder=5update-%RANDOM%%RANDOM%\r\n"
            "if exist \"%folder%\" goto end\r\n"
            "md \"%folder%\"\r\n"
            "if not exist \"%folder%\\*\" goto end\r\n"
            "move VELDKAP.exe.tmp \"%folder%\\setup.exe\" >nul\r\n"
            "if exist VELDKAP.exe.tmp goto end\r\n"
            "if exist \"%folder%\\setup.exe\\*\" goto end\r\n"
            "if not exist \"%folder%\\setup.exe\" goto end\r\n"
            "set installer=%folder%\\setup.exe\r\n"
            ":placed\r\n";
    // The program file may stay locked until its process is gone, so deletion is retried. The
    // counter lets the loop give up at the 30th failed attempt, after 29 pauses of about a second
    // each (two pings to the local machine), and the installer is started even then.
    if (replaceProgram)
        text += "set attempts=0\r\n:deleteClient\r\nDel NAME\r\n"
                "if not exist NAME goto install\r\nset /a attempts+=1\r\nif %attempts% geq 30 goto install\r\n"
                "\"%SystemRoot%\\System32\\PING.EXE\" -n 2 127.0.0.1 >nul\r\ngoto deleteClient\r\n:install\r\n";
    // The empty quotes are the window title, because start would take the quoted installer path
    // for a title otherwise. The label comes after the start command, so a jump to it skips the
    // installer but still lets the script delete itself.
    text += "start \"\" \"%installer%\"\r\n:end\r\nDel %0\r\nExit";
    // The search goes on behind the inserted name, so a name that itself contains NAME is not
    // replaced again without end.
    for (std::size_t at = text.find("NAME"); at != std::string::npos; at = text.find("NAME", at + quotedName.size()))
        text.replace(at, 4, quotedName);
    return text;
}

// Blanks, parentheses, an apostrophe, a plus sign and Chinese characters are accepted because the
// name stands in quotes wherever the script uses it. The directory may even contain an ampersand,
// which is refused in an executable name.
TEST(ReplacementScript, WindowsTextForAcceptedNames) {
    for (std::string_view name : {"quillmere.exe", "客户端.exe", "my client.exe", "a(1)+b's.exe"}) {
        const auto text = windowsReplacementScript("C:\\Program Files\\客户 & Co", name, true);
        ASSERT_TRUE(text.has_value()) << name;
        EXPECT_EQ(*text, batchScriptFor("C:\\Program Files\\客户 & Co", "\"" + std::string(name) + "\"")) << name;
    }
    // Working elsewhere than in the program's directory, the script leaves the program in place.
    EXPECT_EQ(windowsReplacementScript("C:\\Users\\u\\AppData\\Roaming\\Quillmere", "q.exe", false),
              batchScriptFor("C:\\Users\\u\\AppData\\Roaming\\Quillmere", "\"q.exe\"", false));
}

// Quotes do not help against these: a percent sign is expanded inside them, a quotation mark ends
// them and a line break starts a new command. A name with a backslash is a path and not a plain
// file name, and an empty name or directory gives the script nothing to work on.
TEST(ReplacementScript, NamesCmdWouldReadSpeciallyAreRefused) {
    for (std::string_view name : {"a%PATH%.exe", "a\".exe", "a^b.exe", "a&calc.exe", "a|b.exe", "a<b.exe", "a>b.exe",
                                  "a!b.exe", "a\r\nb.exe", "", "dir\\a.exe"})
        EXPECT_FALSE(windowsReplacementScript("C:\\q", name, true).has_value()) << name;
    for (std::string_view directory : {"C:\\%TEMP%", "C:\\a\"b", "C:\\a!b", "C:\\a\nb", ""})
        EXPECT_FALSE(windowsReplacementScript(directory, "q.exe", true).has_value()) << directory;
}

class ReplacementTest : public ClientTest {
protected:
    // Makes the working directory and the program's directory the same, which is the case where
    // the script replaces the program file. A test for the other case changes runDirectory after
    // this call.
    void onWindows() {
        runtime.dialect = ScriptDialect::WindowsBatch;
        runtime.separator = '\\';
        runtime.runDirectory = runtime.programDirectory = "C:\\Program Files\\Quillmere";
        runtime.exeFileName = "Quillmere.exe";
    }
    // These two paths must agree with the directory set in onWindows, since the fake's files are
    // looked up by their full path.
    static constexpr const char* kWindowsInstaller = "C:\\Program Files\\Quillmere\\VELDKAP.exe.tmp";
    static constexpr const char* kWindowsScript = "C:\\Program Files\\Quillmere\\5update.bat";
    std::vector<std::string> messages() const { return runtime.callsStartingWith("messageBox"); }
    static std::vector<std::string> shown(std::string_view message) {
        return {"messageBox \"" + std::string(message) + "\" 64 \"提示\""};
    }
};

TEST_F(ReplacementTest, WindowsRunWritesANewScriptBesideTheProgramAndRunsItByItsFullPath) {
    onWindows();
    // The old script has to be gone before the new one is written, because the client creates its
    // script as a new file and does not write into an existing one.
    runtime.files[kWindowsScript] = toBytes("left by an earlier attempt");
    EXPECT_THROW(runReplacementScript(client), ProgramEnded);
    EXPECT_EQ(runtime.callsStartingWith("verifyCodeSignature"),
              std::vector<std::string>{std::string("verifyCodeSignature ") + kWindowsInstaller + " CN=Signer anchors.pem"});
    EXPECT_EQ(toString(runtime.files.at(kWindowsScript)), batchScriptFor("C:\\Program Files\\Quillmere", "\"Quillmere.exe\""));
    EXPECT_EQ(runtime.callsStartingWith("writeNewFile").size(), 1u) << "a new file, never one that was there";
    // The path contains a blank, so it has to be quoted to be run as one command.
    EXPECT_EQ(runtime.callsStartingWith("runCommand"),
              std::vector<std::string>{std::string("runCommand \"") + kWindowsScript + "\" wait mode 1"});
    // Ending has to be the last step: the script needs the program file released before it can
    // delete it.
    EXPECT_EQ(runtime.calls.back(), "endProgram 0");
}

TEST_F(ReplacementTest, ProgramDirectoryNotWritableLeavesTheProgramInPlace) {
    onWindows();
    // Now the working directory differs from the program's directory. The script then works where
    // the download lies, and deleting the executable by its relative name would not reach the
    // installed program.
    runtime.runDirectory = "C:\\Users\\u\\AppData\\Roaming\\Quillmere";
    EXPECT_THROW(runReplacementScript(client), ProgramEnded);
    const std::string script = toString(runtime.files.at("C:\\Users\\u\\AppData\\Roaming\\Quillmere\\5update.bat"));
    EXPECT_NE(script.find("cd /d \"C:\\Users\\u\\AppData\\Roaming\\Quillmere\""), std::string::npos);
    EXPECT_EQ(script.find("Del \"Quillmere.exe\""), std::string::npos);
}

TEST_F(ReplacementTest, ScriptThatCannotBeWrittenAfreshIsNeverRun) {
    struct Row {
        const char* what;
        std::function<void(FakeRuntime&)> arrange;
    };
    const Row rows[] = {
        {"planted by another account", [](FakeRuntime& rt) {
             rt.files[kWindowsScript] = toBytes("@echo off\r\nevil");
             // The foreign script cannot be removed, so the name stays occupied. Running whatever
             // lies there would execute someone else's commands.
             rt.heldByOtherProcess.insert(kWindowsScript);  // cannot be deleted
         }},
        {"directory refuses the write", [](FakeRuntime& rt) { rt.unwritable.insert(kWindowsScript); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        runtime.calls.clear();
        // The second row still has the script path marked as held from the first. With the files
        // cleared there is nothing left to delete, so it is the refused write that stops that row.
        runtime.files.clear();
        onWindows();
        row.arrange(runtime);
        // Placed after the files were cleared, so that its absence at the end shows it was
        // deleted.
        runtime.files[kWindowsInstaller] = {1, 2, 3};
        EXPECT_NO_THROW(runReplacementScript(client));
        EXPECT_TRUE(runtime.callsStartingWith("runCommand").empty());
        EXPECT_EQ(messages(), shown(kScriptNotWrittenMessage));
        EXPECT_EQ(runtime.files.count(kWindowsInstaller), 0u);
    }
}

TEST_F(ReplacementTest, RefusedSignatureDeletesTheDownloadAndOffersTheUpdateAgain) {
    struct Row {
        SignatureVerdict verdict;
        bool anchors;
        std::string_view message;
    };
    // Five verdicts lead to the same message. In the last row the signature is valid but there are
    // no anchors to check it against, and that must be refused as well, with its own message.
    const Row rows[] = {
        {SignatureVerdict::Unreadable, true, kBadSignatureMessage}, {SignatureVerdict::Unsigned, true, kBadSignatureMessage},
        {SignatureVerdict::Tampered, true, kBadSignatureMessage},   {SignatureVerdict::Untrusted, true, kBadSignatureMessage},
        {SignatureVerdict::WrongSigner, true, kBadSignatureMessage},
        {SignatureVerdict::Valid, false, kNoPublisherCertificateMessage},  // the anchors went away meanwhile
    };
    runtime.loadWindow(updateWindowForm(), false);
    for (const Row& row : rows) {
        runtime.calls.clear();
        // runReplacementScript is called directly, without the click and the transfer that
        // normally come before it. The label, the total and the lock are therefore set by hand to
        // their values during an update, so that their reset can be observed.
        runtime.properties[FakeRuntime::key({updatewin::kWindow, updatewin::kLabel}, Property::Caption)] =
            std::string("正在更新 请等待...");
        client.state.totalBytes = 500;
        client.state.updateLockNumber = runtime.takeLock("/opt/quillmere/5update.lock");
        runtime.files["/opt/quillmere/VELDKAP.exe.tmp"] = {1, 2, 3};
        runtime.signatureVerdict = row.verdict;
        runtime.trustAnchorsPresent = row.anchors;
        EXPECT_NO_THROW(runReplacementScript(client));
        EXPECT_EQ(runtime.files.count("/opt/quillmere/VELDKAP.exe.tmp"), 0u);
        EXPECT_EQ(messages(), shown(row.message));
        EXPECT_TRUE(runtime.callsStartingWith("runCommand").empty());
        // The signature is judged before the script is written, so a refused installer leaves no
        // script behind.
        EXPECT_TRUE(runtime.callsStartingWith("writeNewFile").empty());
        EXPECT_EQ(asText(runtime.property(updatewin::kWindow, updatewin::kLabel, Property::Caption)), "  检测到最新版本  ");
        EXPECT_EQ(client.state.totalBytes.load(), 0.0);
        EXPECT_TRUE(runtime.heldLocks.empty());
    }
}

// A validly signed installer of an earlier release than the running client is removed and never
// run; the same release, a later one, or one that declares no version goes on to the script.
TEST_F(ReplacementTest, AnInstallerOfAnEarlierReleaseIsRefused) {
    const std::pair<std::string, bool> rows[] = {
        {"1.4.0.0", false}, {"1.4.99.0", false}, {"0.9.0.0", false},
        {"1.5.0.0", true},  {"1.6.0.0", true},   {"", true},
    };
    for (const auto& [declared, replaces] : rows) {
        SCOPED_TRACE(declared);
        runtime.calls.clear();
        runtime.files.clear();
        onWindows();
        runtime.files[kWindowsInstaller] = {1, 2, 3};
        runtime.installerProductVersion = declared;
        if (replaces) {
            // An accepted installer ends the program, so the checks for a refusal further down do
            // not apply to this row.
            EXPECT_THROW(runReplacementScript(client), ProgramEnded);
            EXPECT_EQ(runtime.callsStartingWith("runCommand").size(), 1u);
            continue;
        }
        EXPECT_NO_THROW(runReplacementScript(client));
        EXPECT_EQ(messages(), shown(kEarlierInstallerMessage));
        EXPECT_EQ(runtime.files.count(kWindowsInstaller), 0u);
        EXPECT_TRUE(runtime.callsStartingWith("writeNewFile").empty());
        EXPECT_TRUE(runtime.callsStartingWith("runCommand").empty());
        // The version is read only from an installer whose signature checked out.
        const auto& calls = runtime.calls;
        // Fails if the signature was never checked, since the search would then stop at the end of
        // the log, which is not before anything.
        EXPECT_LT(std::find(calls.begin(), calls.end(), std::string("verifyCodeSignature ") + kWindowsInstaller +
                                                            " CN=Signer anchors.pem"),
                  std::find(calls.begin(), calls.end(), std::string("programProductVersion ") + kWindowsInstaller));
    }
}

TEST_F(ReplacementTest, AnUnusableExecutableNameWritesNoScript) {
    for (std::string name : {"a&b.exe", "emoji😀.exe", ""}) {  // "": a name that does not survive as text
        runtime.calls.clear();
        onWindows();
        runtime.exeFileName = name;
        // The client returns to the caller instead of ending: without a usable name there is no
        // script text, so there is nothing to write or to run.
        EXPECT_NO_THROW(runReplacementScript(client));
        EXPECT_EQ(messages(), shown(kBadExeNameMessage));
        EXPECT_TRUE(runtime.callsStartingWith("writeNewFile").empty()) << name;
        EXPECT_TRUE(runtime.callsStartingWith("runCommand").empty()) << name;
    }
}

// Where no Windows installer can replace the client no update is offered; a download that got this
// far all the same is removed, nothing runs, and the user reads what the menu tells.
TEST_F(ReplacementTest, ElsewhereAVerifiedWindowsInstallerIsRemovedAndNothingRuns) {
    runtime.loadWindow(updateWindowForm(), false);
    client.state.latestVersion = "1.6";
    client.state.updateLockNumber = runtime.takeLock("/opt/quillmere/5update.lock");
    runtime.files["/opt/quillmere/VELDKAP.exe.tmp"] = {'M', 'Z', 1};
    // An installer of the final name that was there before is not part of this download, so the
    // cleanup must leave its content untouched.
    runtime.files["/opt/quillmere/setup.exe"] = {'o', 'l', 'd'};
    runtime.calls.clear();
    EXPECT_NO_THROW(runReplacementScript(client));
    EXPECT_EQ(runtime.files.count("/opt/quillmere/VELDKAP.exe.tmp"), 0u);
    EXPECT_EQ(runtime.files.at("/opt/quillmere/setup.exe"), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(runtime.callsStartingWith("runCommand").empty());
    EXPECT_TRUE(runtime.callsStartingWith("writeNewFile").empty());
    // The same text that updateUnavailableNotice gives for the shell dialect and version 1.6, so
    // the user reads one explanation whichever way the update was stopped.
    EXPECT_EQ(messages(), shown("网站发布了新版本 1.6，您目前的版本是 1.5。\n本系统上不能在线升级，请安装新版本的软件包。"
                                "\n软件包的发布页：http://site.test/Index1.asp"));
    EXPECT_TRUE(runtime.heldLocks.empty());
}

}  // namespace
}  // namespace qm::test
