#pragma once
// The channel toolbar, the fixed links (logo, guestbook) and the category roll-up menu: each click
// writes one full site address into the main browser.
#include "core/client.h"

namespace qm {

void onToolbarButtonClicked(Client& client, int index);
void onLogoPressed(Client& client);
void onFeedbackMenuItem(Client& client);
void onCategoryItemClicked(Client& client);

// Writes contentBaseUrl + path into the main browser's address.
void navigateMainBrowser(Client& client, std::string_view path);

}  // namespace qm
