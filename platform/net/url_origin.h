#pragma once
// The origin of an address (scheme, host and port), for keeping fetches on the site they started on.
#include <optional>
#include <string>
#include <string_view>

namespace qm::net {

// "scheme://host:port" with scheme and host in lower case and the scheme's default port filled in;
// nothing when the address cannot be parsed or has no host.
std::optional<std::string> urlOrigin(std::string_view address);

}  // namespace qm::net
