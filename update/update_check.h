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
// How the site's published version stands for an update. An update never puts an earlier release
// over the client (a version that orders before the own one as dotted numbers, "1.4" against
// "1.5"): that is how an older release with known faults would be slipped back in. A version
// without such an order ("1.6 beta") is offered whenever its text differs from the own one.
enum class PublishedVersionStanding {
    NotPublished,  // no usable version in the update information
    Own,           // the client's own version, letter for letter
    Earlier,       // orders before the client's own version: never offered
    Offered,       // a later version, or another one without an order
};
PublishedVersionStanding publishedVersionStanding(Client& client);
// True when the published version is to be offered (PublishedVersionStanding::Offered); without a
// usable published version nothing is offered, at start or from the menu.
bool versionDiffers(Client& client);
void checkForUpdate(Client& client);

}  // namespace qm
