/*
 * Shows, hides, starts and stops the music and TV panels by writing visibility and addresses
 * through the runtime. Opening a panel first asks whether its live page is already loaded; if not,
 * it loads that page, hides the other panel and sends the other browser to an idle page. Hiding
 * changes visibility alone, so playback goes on, while exiting also loads the idle content.
 */
#include "ui/media_panels.h"

#include "core/text_utils.h"
#include "ui/main_window_names.h"

namespace qm {
namespace {

constexpr std::string_view kMusicPage = "/mp3/Music.htm";
constexpr std::string_view kMusicMovie = "/mp3/mp3.swf";
// Idle content stops playback by replacing the live page, which also makes isShowing false for
// that page.
constexpr std::string_view kMusicIdlePage = "/mp3/Music1.htm";
constexpr std::string_view kMusicIdleMovie = "/mp3/mp31.swf";
constexpr std::string_view kTvPage = "/tv/PPLive.htm";
constexpr std::string_view kTvIdlePage = "/tv/PPLive1.htm";

ControlRef control(std::string_view name) { return {mainwin::kWindow, name}; }

void setVisible(Client& client, std::string_view panel, bool visible) {
    client.runtime.setProperty(control(panel), Property::Visible, visible);
}

void load(Client& client, std::string_view browser, std::string_view path) {
    client.runtime.setProperty(control(browser), Property::Address, client.siteAddress(path));
}

void loadMovie(Client& client, std::string_view path) {
    client.runtime.setProperty(control(mainwin::kMusicPlayer), Property::Movie, client.siteAddress(path));
}

// Exact comparison: any other form of the address (case, a slash, a redirect) counts as stopped.
bool isShowing(Client& client, std::string_view browser, std::string_view path) {
    const std::string current = asText(client.runtime.getProperty(control(browser), Property::Address));
    // load writes the address through the same siteAddress call, so an address the browser still
    // holds unchanged compares equal.
    return compareText(current, client.siteAddress(path)) == 0;
}

bool loadFailed(Client& client, std::string_view control_) {
    return asBool(client.runtime.getProperty(control(control_), Property::LoadFailed));
}

}  // namespace

// Playing means loaded: a page or movie that could not be loaded (the site was down) counts as
// stopped, so choosing the panel again loads it again.
bool musicPlaying(Client& client) {
    // The movie's address is not compared; the player counts only through its load failure.
    return isShowing(client, mainwin::kMusicBrowser, kMusicPage) && !loadFailed(client, mainwin::kMusicBrowser) &&
           !loadFailed(client, mainwin::kMusicPlayer);
}

bool tvPlaying(Client& client) {
    return isShowing(client, mainwin::kTvBrowser, kTvPage) && !loadFailed(client, mainwin::kTvBrowser);
}

void openMusicPanel(Client& client) {
    // Read before anything changes, since the loads below would alter the answer.
    const bool playing = musicPlaying(client);
    setVisible(client, mainwin::kMusicPanel, true);
    // A panel that already plays is only shown again: a reload here would restart the music.
    if (playing) return;
    setVisible(client, mainwin::kTvPanel, false);
    load(client, mainwin::kMusicBrowser, kMusicPage);
    // From here tvPlaying is false, so the next openTvPanel loads the TV page afresh.
    load(client, mainwin::kTvBrowser, kTvIdlePage);
    loadMovie(client, kMusicMovie);
}

void openTvPanel(Client& client) {
    const bool playing = tvPlaying(client);
    setVisible(client, mainwin::kTvPanel, true);
    if (playing) return;
    setVisible(client, mainwin::kMusicPanel, false);
    load(client, mainwin::kTvBrowser, kTvPage);
    load(client, mainwin::kMusicBrowser, kMusicIdlePage);
    // The player belongs to the music panel, so opening the TV has to idle it as well as the music
    // browser.
    loadMovie(client, kMusicIdleMovie);
}

void onMusicPanelHideClicked(Client& client) { setVisible(client, mainwin::kMusicPanel, false); }

void onMusicPanelExitClicked(Client& client) {
    setVisible(client, mainwin::kMusicPanel, false);
    load(client, mainwin::kMusicBrowser, kMusicIdlePage);
    loadMovie(client, kMusicIdleMovie);
}

void onTvPanelHideClicked(Client& client) { setVisible(client, mainwin::kTvPanel, false); }

void onTvPanelExitClicked(Client& client) {
    setVisible(client, mainwin::kTvPanel, false);
    load(client, mainwin::kTvBrowser, kTvIdlePage);
}

// Loads without asking tvPlaying, so a page that is already showing is loaded again; visibility
// and the music stay as they are.
void onTvRefreshPressed(Client& client) { load(client, mainwin::kTvBrowser, kTvPage); }

}  // namespace qm
