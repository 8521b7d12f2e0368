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
// How long the first byte of an answer may keep the caller waiting: a slow site still gets its turn.
inline constexpr std::chrono::seconds kHttpGetFirstByteTimeout{15};
// Once the answer has begun, a request that brings fewer than this many bytes per second for
// kHttpGetLowSpeedTime is given up: a server that trickles costs no more than a silent one.
inline constexpr long kHttpGetLowSpeedBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kHttpGetLowSpeedTime{5};

struct HttpGetLimits {
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(5);
    std::chrono::milliseconds firstByteTimeout = kHttpGetFirstByteTimeout;  // per request, redirects each
};

// Fetches `url` (http or https) and returns the body. Any failure gives the empty byte set: no
// connection, no first byte within the limit, a server slower than the low-speed rule, the deadline
// reached, a non-2xx answer, a redirect to another origin (scheme, host, port) or more than
// kHttpGetMaxRedirects of them, a body over kHttpGetMaxBodyBytes, a malformed address. Blocks the
// calling thread until `deadline` at most (give or take a fraction of a second), redirects
// included. Safe to call from several threads at once.
Bytes httpGet(std::string_view url, std::chrono::steady_clock::time_point deadline, const HttpGetLimits& limits = {});

// The same with a deadline `totalTimeout` from now.
inline Bytes httpGet(std::string_view url, std::chrono::milliseconds totalTimeout = std::chrono::seconds(15)) {
    return httpGet(url, std::chrono::steady_clock::now() + totalTimeout);
}

}  // namespace qm
