#pragma once
// An update this build cannot carry out (the system cannot run the published installer, or no
// publisher certificate is installed to trust one) is never offered: the user is told what to do
// instead, once per published version at start, and again whenever "在线升级" is chosen. The notice
// calls the published version new only when it is later than the own one, and names the page
// where the packages are published.
#include <optional>
#include <string>

#include "core/client.h"

namespace qm {

// The name of the file in the per-user data directory that remembers the version last told.
inline constexpr std::string_view kUpdateNoticeFile = "update-notice.ini";

// Where the client's packages are published, as the notice shows it (plain text): the package
// page setting, or the content site's home page when that is empty or unfit to show.
std::string packagePageAddress(const Client& client);

// The client's own version: the caption of the main window's hidden version label, read at each
// comparison and kept nowhere else.
std::string ownVersion(Client& client);

// Whether a published version may be shown to the user: 1 to 32 ASCII letters, digits and ". - _ +"
// ("1.5", "1.6-beta2"). Another version ("1.6 正式版", markup, blanks) is offered all the same, but
// the words about it leave it out.
bool isShowableVersion(std::string_view version);

// What "在线升级" says when the published version orders before the own one.
std::string earlierVersionMessage(std::string_view published, std::string_view own);

// The notice for the published version when this build cannot install it; nullopt when it can.
std::optional<std::string> updateUnavailableNotice(Client& client);

// At start: shows the notice after the main window has appeared, without waiting for it, unless
// this version was told before; remembers the version told.
void noticeUnavailableUpdateOnce(Client& client, const std::string& notice);

}  // namespace qm
