#pragma once
// A synchronous HTTP GET of a small resource of the content site (update information, banners).
#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/bytes.h"

namespace qm {

// Bodies larger than this are refused, so that a runaway answer cannot exhaust memory.
inline constexpr std::size_t kHttpGetMaxBodyBytes = 64u * 1024u * 1024u;
// Redirects followed at most; each must stay on the origin of the address asked for.
inline constexpr int kHttpGetMaxRedirects = 5;
// A request that brings fewer than this many bytes per second for kHttpGetLowSpeedTime, waiting
// for the answer included, is given up: a server that trickles costs no more than a silent one.
inline constexpr long kHttpGetLowSpeedBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kHttpGetLowSpeedTime{5};

// Fetches `url` (http or https) and returns the body. Any failure gives the empty byte set: no
// connection, a timeout, a server slower than the low-speed rule, a non-2xx answer, a redirect to
// another origin (scheme, host, port) or more than kHttpGetMaxRedirects of them, a body over
// kHttpGetMaxBodyBytes, a malformed address. Blocks the calling thread for at most about
// `totalTimeout`, redirects included. Safe to call from several threads at once.
Bytes httpGet(std::string_view url, std::chrono::milliseconds connectTimeout = std::chrono::seconds(5),
              std::chrono::milliseconds totalTimeout = std::chrono::seconds(15));

}  // namespace qm
