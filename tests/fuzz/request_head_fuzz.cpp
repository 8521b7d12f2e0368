// libFuzzer target: the Flash player origin's request head parser, and its judgement of a head
// before any body is read, on arbitrary bytes. Built and run by scripts/fuzz.sh --target request_head.
// The seeds in tests/fuzz/request_head_seeds/ are written for the identity below.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/http_request_head.h"

namespace {

constexpr std::size_t kHeadLimit = 4096;
constexpr std::int64_t kBodyLimit = 1 << 20;
constexpr qm::net::OriginIdentity kIdentity{"127.0.0.1:40000", "http://127.0.0.1:40000",
                                            "/0123456789abcdef0123456789abcdef"};

// A request the origin takes carries its Host, its secret followed by a '/', a player page's fetch
// metadata and no other Origin; every other verdict is a refusal with 403 or 404.
void checkRefusal(const qm::net::RequestHead& head) {
    const int refusal = qm::net::requestRefusal(head, kIdentity);
    if (refusal != 0 && refusal != 403 && refusal != 404) __builtin_trap();
    if (refusal != 0) return;
    const std::string_view target = head.target;
    if (head.host != kIdentity.host || !target.starts_with(kIdentity.secretPrefix) ||
        target.size() <= kIdentity.secretPrefix.size() || target[kIdentity.secretPrefix.size()] != '/')
        __builtin_trap();
    if (head.secFetchSite != "same-origin" && head.secFetchSite != "none") __builtin_trap();
    if (!head.origin.empty() && head.origin != kIdentity.origin) __builtin_trap();
}

bool sameHead(const qm::net::RequestHead& a, const qm::net::RequestHead& b) {
    return a.method == b.method && a.target == b.target && a.host == b.host && a.contentType == b.contentType &&
           a.range == b.range && a.origin == b.origin && a.secFetchSite == b.secFetchSite &&
           a.secFetchMode == b.secFetchMode && a.secFetchDest == b.secFetchDest && a.contentLength == b.contentLength;
}

}  // namespace

// The parser's promises: a complete head ends at the first blank line, inside the input and the
// limit; its target is a path; its body length is within the limit; the verdict depends only on
// the head's own bytes; a head still coming is shorter than the limit; a head the origin takes
// passes every check of checkRefusal. A broken promise is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::net::RequestHeadStatus;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parsed = qm::net::parseRequestHead(input, kHeadLimit, kBodyLimit);
    switch (parsed.status) {
    case RequestHeadStatus::Complete: {
        const std::size_t length = parsed.headLength;
        if (length < 4 || length > size || length > kHeadLimit) __builtin_trap();
        if (input.find("\r\n\r\n") != length - 4) __builtin_trap();
        const auto& head = parsed.head;
        if (head.method.empty() || head.target.empty() || head.target.front() != '/') __builtin_trap();
        if (head.contentLength < 0 || head.contentLength > kBodyLimit) __builtin_trap();
        if (head.path().size() > head.target.size()) __builtin_trap();
        const auto again = qm::net::parseRequestHead(input.substr(0, length), kHeadLimit, kBodyLimit);
        if (again.status != RequestHeadStatus::Complete || again.headLength != length || !sameHead(again.head, head))
            __builtin_trap();
        checkRefusal(head);
        break;
    }
    case RequestHeadStatus::Incomplete:
        if (size >= kHeadLimit || input.find("\r\n\r\n") != std::string_view::npos) __builtin_trap();
        break;
    case RequestHeadStatus::Malformed:
    case RequestHeadStatus::BodyTooLarge:
        if (input.find("\r\n\r\n") == std::string_view::npos) __builtin_trap();
        break;
    case RequestHeadStatus::HeadTooLarge:
        break;
    }
    return 0;
}
