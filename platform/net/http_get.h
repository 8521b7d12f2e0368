#pragma once
// A synchronous HTTP GET of a small resource (update information, banners).
#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/bytes.h"

namespace qm {

// Bodies larger than this are refused, so that a runaway answer cannot exhaust memory.
inline constexpr std::size_t kHttpGetMaxBodyBytes = 64u * 1024u * 1024u;

// Fetches `url` (http or https; at most 5 redirects followed) and returns the body. Any failure
// gives the empty byte set: no connection, a timeout, a non-2xx answer, a body over
// kHttpGetMaxBodyBytes, a malformed address. Blocks the calling thread for at most about
// `totalTimeout`. Safe to call from several threads at once.
Bytes httpGet(std::string_view url, std::chrono::milliseconds connectTimeout = std::chrono::seconds(5),
              std::chrono::milliseconds totalTimeout = std::chrono::seconds(15));

}  // namespace qm
