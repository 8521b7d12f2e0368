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

// The notice for the published version when this build cannot install it; nullopt when it can.
std::optional<std::string> updateUnavailableNotice(Client& client);

// At start: shows the notice after the main window has appeared, without waiting for it, unless
// this version was told before; remembers the version told.
void noticeUnavailableUpdateOnce(Client& client, const std::string& notice);

}  // namespace qm
