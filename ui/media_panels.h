#pragma once
// The music and web-TV panels over the main browser. They keep no flags: whether the music or the
// TV plays is read from its browser's current address each time it matters.
#include "core/client.h"

namespace qm {

void openMusicPanel(Client& client);
void openTvPanel(Client& client);
void onMusicPanelHideClicked(Client& client);
void onMusicPanelExitClicked(Client& client);
void onTvPanelHideClicked(Client& client);
void onTvPanelExitClicked(Client& client);
void onTvRefreshPressed(Client& client);

// Whether the music or the TV plays now. What plays goes on while the window is hidden in the tray
// or minimised, through its silences: the runtime asks for the panels' browsers and player.
bool musicPlaying(Client& client);
bool tvPlaying(Client& client);

}  // namespace qm
