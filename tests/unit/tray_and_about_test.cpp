#include <algorithm>

#include "tests/unit/client_fixture.h"
#include "ui/about_window.h"
#include "ui/tray_and_closing.h"

namespace qm::test {
namespace {

using namespace mainwin;

class TrayTest : public ClientTest {
protected:
    // The empty control name addresses the window itself, not a control on it.
    bool windowVisible() const { return asBool(runtime.property(kWindow, "", Property::Visible)); }
    int positionState() const { return asInt(runtime.property(kWindow, "", Property::PositionState)); }
    std::vector<std::string> trayCalls() const { return runtime.callsStartingWith("setTrayIcon"); }
};

// The rows share one runtime and one client, so each row sets its own starting visibility and
// session flag instead of relying on what the row before left.
TEST_F(TrayTest, StateTable) {
    const std::string showIcon = "setTrayIcon MainWindow <4 bytes> \"Quillmere\"";
    const std::string removeIcon = "setTrayIcon MainWindow <0 bytes> none";
    struct Row {
        const char* what;
        bool startHidden;
        int sessionEnding;
        // Tray and menu actions have no answer of their own and return true, so expectAllowed is
        // true in their rows.
        std::function<bool(FakeRuntime&)> act;  // returns the close query's answer where there is one
        bool expectAllowed;
        bool expectVisible;
        std::vector<std::string> expectTray;
        std::string expectOtherCall;
    };
    auto close = [](FakeRuntime& rt) { return rt.raiseCloseQuery(kWindow); };
    auto tray = [](int code) {
        return [code](FakeRuntime& rt) { rt.raise({kWindow, "", EventKind::TrayEvent, code}); return true; };
    };
    // The lambda keeps a view, not a copy of the text, so the item passed in must outlive the
    // rows.
    auto menu = [](std::string_view item) {
        return [item](FakeRuntime& rt) { rt.raise({kWindow, item, EventKind::MenuSelected}); return true; };
    };
    // With flag 0, a close is refused, the window hides and the icon appears; with flag 1 the same
    // close is allowed and neither visibility nor the tray is touched.
    const Row rows[] = {
        {"close, no session end", false, 0, close, false, false, {showIcon}, ""},
        {"close after session end", false, 1, close, true, true, {}, ""},
        {"close while hidden after session end", true, 1, close, true, false, {}, ""},
        {"tray code 2", true, 0, tray(2), true, true, {removeIcon}, ""},
        {"tray code 3", true, 0, tray(3), true, false, {}, "popupTrayMenu MainWindow 托盘菜单"},
        {"tray code 1", true, 0, tray(1), true, false, {}, ""},
        {"tray code 0", true, 0, tray(0), true, false, {}, ""},
        {"tray item Vantry", true, 0, menu(kTrayMenuRestore), true, true, {removeIcon}, ""},
        {"tray item 退出", true, 0, menu(kTrayMenuExit), true, false, {}, "destroyWindow MainWindow"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        runtime.properties[FakeRuntime::key({kWindow, ""}, Property::Visible)] = !row.startHidden;
        client.state.sessionEnding = row.sessionEnding;
        // Cleared after the setup and before the action, so that the tray calls compared below are
        // this row's alone.
        runtime.calls.clear();
        EXPECT_EQ(row.act(runtime), row.expectAllowed);
        EXPECT_EQ(windowVisible(), row.expectVisible);
        EXPECT_EQ(trayCalls(), row.expectTray);
        if (!row.expectOtherCall.empty()) {
            EXPECT_NE(std::find(runtime.calls.begin(), runtime.calls.end(), row.expectOtherCall), runtime.calls.end());
        } else if (row.expectTray.empty() && row.expectAllowed && row.sessionEnding == 0) {
            // Only tray codes 1 and 0 get here: the other rows expect a tray call, another call or
            // a session end.
            EXPECT_TRUE(runtime.callsStartingWith("setProperty").empty());  // nothing changed
        }
    }
}

// The fake runtime ends the program by throwing ProgramEnded, so reaching FAIL means the raise
// returned. The whole log is compared, which fixes the order too: icon removed first, then the
// end.
TEST_F(TrayTest, ExitProgramRemovesTheIconThenEndsWithZero) {
    try {
        runtime.raise({kWindow, kMenuExitProgram, EventKind::MenuSelected});
        FAIL() << "the program did not end";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(runtime.calls, (std::vector<std::string>{"setTrayIcon MainWindow <0 bytes> none", "endProgram 0"}));
}

TEST_F(TrayTest, AMinimisedWindowIsRestoredToNormal) {
    runtime.properties[FakeRuntime::key({kWindow, ""}, Property::PositionState)] = 1;
    EXPECT_FALSE(runtime.raiseCloseQuery(kWindow));
    EXPECT_FALSE(windowVisible());
    runtime.raise({kWindow, "", EventKind::TrayEvent, kTrayCodeRestore});
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(positionState(), 0);
    // The three writes of a restore, in their order.
    const auto restore = runtime.callsStartingWith("set");
    // An ASSERT, because end() - 3 below is undefined on a shorter list. The tail is taken since
    // the earlier close also left "set" calls in the log.
    ASSERT_GE(restore.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(restore.end() - 3, restore.end()),
              (std::vector<std::string>{"setProperty MainWindow/ Visible=true", "setProperty MainWindow/ PositionState=0",
                                        "setTrayIcon MainWindow <0 bytes> none"}));
}

// The close query is still refused, but the window stays visible with position state 1 and no tray
// call is made.
TEST_F(TrayTest, WithoutATrayClosingMinimisesInsteadOfHiding) {
    runtime.trayAvailable = false;
    EXPECT_FALSE(runtime.raiseCloseQuery(kWindow));
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(positionState(), 1);
    EXPECT_TRUE(trayCalls().empty());
}

// Closing without a notification area never goes unanswered: what the window does and what the
// user is told, over two closes, by whether the desktop minimises and has a notification service.
TEST_F(TrayTest, WithoutATrayEachCloseIsAnsweredAndTellsHowToEnd) {
    const std::string minimisedNotice = "notifyDesktop \"Quillmere\" \"" + std::string(kNoTrayMinimisedNotice) + "\"";
    const std::string keptNotice = "notifyDesktop \"Quillmere\" \"" + std::string(kNoTrayKeptNotice) + "\"";
    struct Row {
        const char* what;
        bool minimises;
        bool service;
        int expectPosition;
        std::vector<std::string> expectFirst, expectSecond;  // the notices of each close
    };
    const Row rows[] = {
        {"minimised, told once", true, true, kPositionMinimised, {minimisedNotice}, {}},
        {"kept, told at every close", false, true, kPositionNormal, {keptNotice}, {keptNotice}},
        {"kept, no notification service: the window's own notice", false, false, kPositionNormal,
         {keptNotice + " (no service)", "showNotice \"" + std::string(kNoTrayKeptNotice) + "\" 64 \"Quillmere\""},
         {keptNotice + " (no service)", "showNotice \"" + std::string(kNoTrayKeptNotice) + "\" 64 \"Quillmere\""}},
    };
    auto notices = [this] {
        std::vector<std::string> told;
        for (const std::string& call : runtime.calls)
            if (call.rfind("notifyDesktop", 0) == 0 || call.rfind("showNotice", 0) == 0) told.push_back(call);
        return told;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        client.state.noTrayNoticeGiven = false;
        runtime.properties[FakeRuntime::key({kWindow, ""}, Property::PositionState)] = kPositionNormal;
        runtime.trayAvailable = false;
        runtime.minimisesWindows = row.minimises;
        runtime.notificationService = row.service;
        runtime.calls.clear();
        EXPECT_FALSE(runtime.raiseCloseQuery(kWindow));
        EXPECT_EQ(notices(), row.expectFirst);
        runtime.calls.clear();
        EXPECT_FALSE(runtime.raiseCloseQuery(kWindow));
        EXPECT_EQ(notices(), row.expectSecond);
        EXPECT_TRUE(windowVisible());
        EXPECT_EQ(positionState(), row.expectPosition);
        EXPECT_TRUE(trayCalls().empty());
    }
}

// A notification area that appears after a close without one is used by the next close, with the
// tray menu handed to the runtime before the icon shows.
TEST_F(TrayTest, ATrayThatAppearsLaterTakesTheNextClose) {
    runtime.trayAvailable = false;
    runtime.minimisesWindows = false;
    EXPECT_FALSE(runtime.raiseCloseQuery(kWindow));
    EXPECT_TRUE(windowVisible());
    runtime.trayAvailable = true;
    runtime.calls.clear();
    EXPECT_FALSE(runtime.raiseCloseQuery(kWindow));
    EXPECT_FALSE(windowVisible());
    const auto menu = std::find(runtime.calls.begin(), runtime.calls.end(), "setTrayMenu MainWindow 托盘菜单");
    const auto icon = std::find_if(runtime.calls.begin(), runtime.calls.end(),
                                   [](const std::string& call) { return call.rfind("setTrayIcon MainWindow <4", 0) == 0; });
    ASSERT_NE(menu, runtime.calls.end());
    ASSERT_NE(icon, runtime.calls.end());
    EXPECT_LT(menu, icon);
    EXPECT_TRUE(runtime.callsStartingWith("notifyDesktop").empty());
}

TEST_F(TrayTest, ASessionEndSetsTheFlagForGoodAndPassesEveryMessageOn) {
    installSessionWatcher(client);
    // Stops the test here if no watcher was installed, as the lines below call it.
    ASSERT_TRUE(runtime.sessionWatcher);
    EXPECT_EQ(client.state.previousWindowProc, 0x2000u);
    runtime.sessionWatcher(0x0010);  // some other message
    EXPECT_EQ(client.state.sessionEnding, 0);
    runtime.sessionWatcher(kQueryEndSession);
    EXPECT_EQ(client.state.sessionEnding, 1);
    // Another program cancels the session end; the flag stays and the next close really closes.
    runtime.sessionWatcher(0x0016);
    EXPECT_EQ(client.state.sessionEnding, 1);
    EXPECT_TRUE(runtime.raiseCloseQuery(kWindow));
}

TEST_F(TrayTest, AboutShowsTheVersionOfTheHiddenLabelAndLeavesMainWindowHidden) {
    EXPECT_FALSE(runtime.raiseCloseQuery(kWindow));  // hidden in the tray
    for (std::string_view item : {kTrayMenuAbout, kMenuAboutUs}) {
        runtime.calls.clear();
        std::string shownWhileOpen;
        // The hook reads the caption while the about window is open. It captures a local of this
        // loop pass by reference, so it must be set anew for each item.
        runtime.whileModal["AboutWindow"] = [&] {
            shownWhileOpen = asText(runtime.property(aboutwin::kWindow, aboutwin::kVersionLabel, Property::Caption));
        };
        runtime.raise({kWindow, item, EventKind::MenuSelected});
        EXPECT_EQ(shownWhileOpen, "1.5") << item;
        EXPECT_FALSE(windowVisible());
        // The log was cleared after the window was hidden, so any main window write found here
        // would come from opening the about window.
        EXPECT_TRUE(runtime.callsStartingWith("setProperty MainWindow/").empty());
        EXPECT_EQ(runtime.calls.back(), "modal closed AboutWindow");
    }
}

}  // namespace
}  // namespace qm::test
