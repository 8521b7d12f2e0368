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

}  // namespace qm
