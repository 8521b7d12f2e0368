#pragma once
// The update information fetched at every start and the version check.
#include "core/client.h"

namespace qm {

// Fetches "/up.txt" into "up.ini", reads the network flag and the published version, ends the
// program when the network is not usable, opens the update window when the versions differ.
void startupUpdateCheck(Client& client);
bool versionDiffers(Client& client);
void checkForUpdate(Client& client);

}  // namespace qm
