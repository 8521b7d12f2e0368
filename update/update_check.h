#pragma once
// The update information fetched at every start and the version check.
#include "core/client.h"
#include "core/network_budget.h"

namespace qm {

// Fetches "/up.txt" into "up.ini", reads the network flag and the published version, ends the
// program when the network is not usable, opens the update window when the versions differ and
// this build can install the published version (otherwise the user is told once, see update_notice.h).
// The fetch waits no longer than `network` allows (a fetch cut short fails, as any other).
void startupUpdateCheck(Client& client, NetworkBudget& network);
// True when the site published a usable version and it differs from the client's own; without a
// usable published version nothing is offered, at start or from the menu.
bool versionDiffers(Client& client);
void checkForUpdate(Client& client);

}  // namespace qm
