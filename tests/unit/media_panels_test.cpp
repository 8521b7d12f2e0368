/*
 * Drives the music and TV panels of the main window through their buttons and checks both the
 * exact property writes and the state they lead to. No panel state is read from the client:
 * enter() builds one out of visibility and browser addresses, and current() works it out again
 * from the same properties. A panel counts as playing when its browser holds exactly the playing
 * page's address and nothing failed to load. The tests share one window, so each table row sets
 * its state up afresh before it acts.
 */
#include "tests/unit/client_fixture.h"

namespace qm::test {
namespace {

using namespace mainwin;

// In background means hidden while the playing page stays loaded. TvAway is the TV panel shown
// with some other page in its browser. Other collects the combinations that must not occur, so a
// test that reaches one fails by name.
enum class PanelState { Stopped, MusicShown, MusicInBackground, TvShown, TvInBackground, TvAway, Other };

const char* name(PanelState s) {
    switch (s) {
        case PanelState::Stopped: return "Stopped";
        case PanelState::MusicShown: return "Music shown";
        case PanelState::MusicInBackground: return "Music in background";
        case PanelState::TvShown: return "TV shown";
        case PanelState::TvInBackground: return "TV in background";
        case PanelState::TvAway: return "TV away";
        case PanelState::Other: return "other";
    }
    return "?";
}

enum class Action { MusicButton, TvButton, MusicHide, MusicExit, TvHide, TvExit, Refresh };

class MediaPanelsTest : public ClientTest {
protected:
    // Writes straight into the fake's property table instead of going through the client, so a
    // state can be set up without any button being pressed.
    void set(std::string_view control, Property property, PropertyValue value) {
        runtime.properties[FakeRuntime::key({kWindow, control}, property)] = std::move(value);
    }

    // Puts the panels into a state as the user would have left it.
    void enter(PanelState state) {
        const std::string musicPlaying = site("/mp3/Music.htm"), tvPlaying = site("/tv/PPLive.htm");
        const bool musicShown = state == PanelState::MusicShown;
        // TvAway counts as shown here but not as playing below; that difference is what gives it
        // /linked.htm instead of the TV page.
        const bool tvShown = state == PanelState::TvShown || state == PanelState::TvAway;
        const bool music = state == PanelState::MusicShown || state == PanelState::MusicInBackground;
        const bool tv = state == PanelState::TvShown || state == PanelState::TvInBackground;
        set(kMusicPanel, Property::Visible, musicShown);
        set(kTvPanel, Property::Visible, tvShown);
        set(kMusicBrowser, Property::Address, music ? musicPlaying : site("/mp3/Music1.htm"));
        set(kTvBrowser, Property::Address,
            tv ? tvPlaying : state == PanelState::TvAway ? site("/linked.htm") : std::string());
        // From here on writes() holds only what the action under test causes.
        runtime.calls.clear();
    }

    // Works from the outside in: forbidden combinations first, then the shown panel, then what
    // plays hidden. With both panels hidden and the TV browser on /linked.htm, neither address
    // matches and the result is Stopped. LoadFailed is not looked at, so a failed load does not
    // change the state reported here.
    PanelState current() const {
        const bool music = address(kMusicBrowser) == site("/mp3/Music.htm");
        const bool tv = address(kTvBrowser) == site("/tv/PPLive.htm");
        const bool musicShown = visible(kMusicPanel), tvShown = visible(kTvPanel);
        if (musicShown && tvShown) return PanelState::Other;  // never both
        if (music && tv) return PanelState::Other;             // never both playing
        if (musicShown) return music ? PanelState::MusicShown : PanelState::Other;
        if (tvShown) return tv ? PanelState::TvShown : PanelState::TvAway;
        if (music) return PanelState::MusicInBackground;
        if (tv) return PanelState::TvInBackground;
        return PanelState::Stopped;
    }

    // Each action is raised as the event the control would send, so it passes through
    // dispatchEvent like a user's click. The toolbar tells its buttons apart by index: 9 is music,
    // 10 is TV.
    void act(Action action) {
        switch (action) {
            case Action::MusicButton: runtime.raise({kWindow, kToolbar, EventKind::ToolbarClicked, 9}); break;
            case Action::TvButton: runtime.raise({kWindow, kToolbar, EventKind::ToolbarClicked, 10}); break;
            case Action::MusicHide: runtime.raise({kWindow, kMusicHideButton, EventKind::Clicked}); break;
            case Action::MusicExit: runtime.raise({kWindow, kMusicExitButton, EventKind::Clicked}); break;
            case Action::TvHide: runtime.raise({kWindow, kTvHideButton, EventKind::Clicked}); break;
            case Action::TvExit: runtime.raise({kWindow, kTvExitButton, EventKind::Clicked}); break;
            // The refresh control is a label, driven by a mouse press and not by Clicked.
            case Action::Refresh: runtime.raise({kWindow, kTvRefreshLabel, EventKind::MousePressed, 3, 4, 0}); break;
        }
    }

    // Builds lines in the form the fake records them. Each value brings its own leading blank:
    // kTvPanel with " Visible=true" becomes "setProperty MainWindow/tv分组框 Visible=true".
    std::vector<std::string> expected(std::initializer_list<std::pair<std::string_view, std::string>> steps) {
        std::vector<std::string> lines;
        for (const auto& [target, value] : steps) lines.push_back("setProperty MainWindow/" + std::string(target) + value);
        return lines;
    }
};

TEST_F(MediaPanelsTest, EveryTransitionThatCanOccur) {
    using S = PanelState;
    using A = Action;
    // Opening a panel takes five writes, and their order is part of the check: show it, hide the
    // other, load its page, send the other browser to its idle page, then set the movie. Moving
    // the other browser off its playing page is what keeps both from playing at once.
    const std::vector<std::string> openMusic = expected({
        {kMusicPanel, " Visible=true"},
        {kTvPanel, " Visible=false"},
        {kMusicBrowser, " Address=" + site("/mp3/Music.htm")},
        {kTvBrowser, " Address=" + site("/tv/PPLive1.htm")},
        {kMusicPlayer, " Movie=" + site("/mp3/mp3.swf")},
    });
    const std::vector<std::string> openTv = expected({
        {kTvPanel, " Visible=true"},
        {kMusicPanel, " Visible=false"},
        {kTvBrowser, " Address=" + site("/tv/PPLive.htm")},
        {kMusicBrowser, " Address=" + site("/mp3/Music1.htm")},
        {kMusicPlayer, " Movie=" + site("/mp3/mp31.swf")},
    });
    // A panel that already plays is only made visible. Writing its address again would load the
    // page anew and interrupt what plays.
    const auto showMusic = expected({{kMusicPanel, " Visible=true"}});
    const auto showTv = expected({{kTvPanel, " Visible=true"}});
    const auto hideMusic = expected({{kMusicPanel, " Visible=false"}});
    // Leaving, unlike hiding, also replaces the page and the movie by the idle ones, which is why
    // it ends in Stopped and not in the background state.
    const auto exitMusic = expected({
        {kMusicPanel, " Visible=false"},
        {kMusicBrowser, " Address=" + site("/mp3/Music1.htm")},
        {kMusicPlayer, " Movie=" + site("/mp3/mp31.swf")},
    });
    const auto hideTv = expected({{kTvPanel, " Visible=false"}});
    const auto exitTv = expected({{kTvPanel, " Visible=false"}, {kTvBrowser, " Address=" + site("/tv/PPLive1.htm")}});
    const auto refresh = expected({{kTvBrowser, " Address=" + site("/tv/PPLive.htm")}});

    struct Cell {
        S from;
        A action;
        // Refers to one of the lists above, so rows with the same effect share it.
        const std::vector<std::string>& writes;
        S to;
    };
    // Hide and exit appear only where their own panel is shown, and refresh only where the TV
    // panel is. The same writes can lead to different states: hideTv from TvShown gives
    // TvInBackground, but from TvAway it gives Stopped, because the page left in the browser is
    // not the playing one.
    const Cell cells[] = {
        {S::Stopped, A::MusicButton, openMusic, S::MusicShown},
        {S::Stopped, A::TvButton, openTv, S::TvShown},
        {S::MusicShown, A::MusicButton, showMusic, S::MusicShown},
        {S::MusicShown, A::TvButton, openTv, S::TvShown},
        {S::MusicShown, A::MusicHide, hideMusic, S::MusicInBackground},
        {S::MusicShown, A::MusicExit, exitMusic, S::Stopped},
        {S::MusicInBackground, A::MusicButton, showMusic, S::MusicShown},
        {S::MusicInBackground, A::TvButton, openTv, S::TvShown},
        {S::TvShown, A::MusicButton, openMusic, S::MusicShown},
        {S::TvShown, A::TvButton, showTv, S::TvShown},
        {S::TvShown, A::TvHide, hideTv, S::TvInBackground},
        {S::TvShown, A::TvExit, exitTv, S::Stopped},
        {S::TvShown, A::Refresh, refresh, S::TvShown},
        {S::TvInBackground, A::MusicButton, openMusic, S::MusicShown},
        {S::TvInBackground, A::TvButton, showTv, S::TvShown},
        {S::TvAway, A::MusicButton, openMusic, S::MusicShown},
        {S::TvAway, A::TvButton, openTv, S::TvShown},
        {S::TvAway, A::TvHide, hideTv, S::Stopped},
        {S::TvAway, A::TvExit, exitTv, S::Stopped},
        {S::TvAway, A::Refresh, refresh, S::TvShown},
    };
    for (const Cell& cell : cells) {
        enter(cell.from);
        // Confirms that enter() and current() agree on the starting state; if they do not, the
        // rest of the row proves nothing, so the test stops.
        ASSERT_EQ(current(), cell.from) << name(cell.from);
        act(cell.action);
        // The action is printed as its position in Action, counted from 0: "action 4" is TvHide.
        SCOPED_TRACE(std::string(name(cell.from)) + " action " + std::to_string(static_cast<int>(cell.action)));
        EXPECT_EQ(writes(), cell.writes);
        EXPECT_EQ(current(), cell.to) << "reached " << name(current()) << ", expected " << name(cell.to);
    }
}

// Hiding touches visibility alone. The foreign page therefore stays, and the next press of the TV
// button has to load the TV page again, as the Stopped row with TvButton shows.
TEST_F(MediaPanelsTest, HidingTvAwayKeepsTheOtherPageInTheHiddenBrowser) {
    enter(PanelState::TvAway);
    act(Action::TvHide);
    EXPECT_EQ(address(kTvBrowser), site("/linked.htm"));
}

TEST_F(MediaPanelsTest, ThePlayingTestIsExact) {
    // The browser reports the music page in another letter case: the music counts as stopped and
    // the button starts it anew.
    for (std::string reported : {site("/mp3/music.htm"), site("/mp3/Music.htm/"), std::string("HTTP://SITE.TEST/mp3/Music.htm")}) {
        // The press in the previous round left the music shown with the right address, so the
        // background state is set up again before the address is changed.
        enter(PanelState::MusicInBackground);
        set(kMusicBrowser, Property::Address, reported);
        runtime.calls.clear();
        act(Action::MusicButton);
        // Five writes are the full opening sequence; a single one would mean the music was taken
        // as still playing.
        EXPECT_EQ(writes().size(), 5u) << reported;
        EXPECT_EQ(address(kMusicBrowser), site("/mp3/Music.htm"));
    }
}

// A page or movie that could not be loaded (the site was down) counts as stopped: choosing the
// panel again loads it again. Once loaded, choosing the panel only shows it, as before.
TEST_F(MediaPanelsTest, ChoosingThePanelAgainRetriesWhatCouldNotBeLoaded) {
    // The state sets the right addresses, so the failed load is the only reason for the panel to
    // count as stopped.
    struct Row {
        PanelState state;
        std::string_view failed;  // the control whose load failed
        Action button;
    };
    const Row rows[] = {
        {PanelState::MusicShown, kMusicPlayer, Action::MusicButton},
        {PanelState::MusicShown, kMusicBrowser, Action::MusicButton},
        {PanelState::MusicInBackground, kMusicPlayer, Action::MusicButton},
        {PanelState::TvShown, kTvBrowser, Action::TvButton},
        {PanelState::TvInBackground, kTvBrowser, Action::TvButton},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(name(row.state)) + " " + std::string(row.failed));
        enter(row.state);
        set(row.failed, Property::LoadFailed, true);
        runtime.calls.clear();
        act(row.button);
        // One failed part is enough to reload the whole panel: with only the music player failed,
        // the page in the browser is written again too.
        EXPECT_EQ(writes().size(), 5u) << "the panel's page and movie are loaded again";
        set(row.failed, Property::LoadFailed, false);
        runtime.calls.clear();
        act(row.button);
        // The flag was cleared to stand for a load that succeeded, while the addresses from the
        // first press remain. The panel now counts as playing and one write shows it.
        EXPECT_EQ(writes().size(), 1u) << "loaded: the panel is only shown";
    }
}

// What plays goes on in a hidden or minimised window: the runtime asks each browser and player, and
// only the panel that plays by the playing test says yes (the banners and the main browser never).
TEST_F(MediaPanelsTest, OnlyWhatPlaysAnswersThePlayingQuery) {
    struct Row {
        PanelState state;
        // The view is empty when nothing failed, and the flag is then left alone.
        std::string_view failed;  // a control whose load failed, or none
        bool music, tv;
    };
    const Row rows[] = {
        {PanelState::Stopped, {}, false, false},
        {PanelState::MusicShown, {}, true, false},
        {PanelState::MusicInBackground, {}, true, false},
        {PanelState::MusicInBackground, kMusicPlayer, false, false},
        {PanelState::TvShown, {}, false, true},
        {PanelState::TvInBackground, {}, false, true},
        {PanelState::TvAway, {}, false, false},
    };
    // Asks one control directly, as the runtime does, and returns the client's answer.
    const auto plays = [this](std::string_view control) {
        return runtime.ask(Event{kWindow, control, EventKind::PlayingQuery});
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(name(row.state)) + " " + std::string(row.failed));
        enter(row.state);
        if (!row.failed.empty()) set(row.failed, Property::LoadFailed, true);
        // Browser and player must answer alike, because the answer belongs to the panel: with the
        // player's load failed, the browser says no as well, although its own page loaded.
        EXPECT_EQ(plays(kMusicBrowser), row.music);
        EXPECT_EQ(plays(kMusicPlayer), row.music);
        EXPECT_EQ(plays(kTvBrowser), row.tv);
        for (const auto other : {kMainBrowser, kWideBanner, kSmallBanner}) EXPECT_FALSE(plays(other)) << other;
        // enter() does not reset LoadFailed, so a flag left standing would spoil the following
        // rows.
        if (!row.failed.empty()) set(row.failed, Property::LoadFailed, false);
    }
    // Straight after 网络音乐 (before anything sounds) the music already plays for this question.
    enter(PanelState::Stopped);
    // Uses the real button, so the answer rests on what the client wrote and not on a prepared
    // state.
    act(Action::MusicButton);
    EXPECT_TRUE(plays(kMusicPlayer));
}

// Starts from the window as the fixture loaded it, without enter(). The opening sequence sends the
// music to its idle page and movie even when the music was never opened.
TEST_F(MediaPanelsTest, FirstTvAfterStartAlsoLoadsTheIdleMusic) {
    act(Action::TvButton);
    EXPECT_EQ(address(kMusicBrowser), site("/mp3/Music1.htm"));
    EXPECT_EQ(asText(mainProperty(kMusicPlayer, Property::Movie)), site("/mp3/mp31.swf"));
    EXPECT_FALSE(visible(kMusicPanel));
}

}  // namespace
}  // namespace qm::test
