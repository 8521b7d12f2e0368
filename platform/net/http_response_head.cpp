/*
 * Collects the status and a few fields of a response head, one raw line at a time. Each status
 * line discards what came before, so after a chain of responses only the latest head remains.
 * Numbers and ranges are parsed strictly into optionals: a malformed value looks the same as an
 * absent one, and the caller need handle only one case.
 */
#include "platform/net/http_response_head.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qm::net {
namespace {

// Strips the line's CRLF along with blanks. The casts matter because std::isspace is undefined for
// negative char values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A whole non-negative decimal number, nothing else.
std::optional<std::int64_t> parseCount(std::string_view text) {
    text = trim(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a minus sign, hence the test for negative values; trailing text such as
    // "12x" fails the end test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
    value = trim(value);
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size() || !equalsIgnoringCase(value.substr(0, unit.size()), unit)) return std::nullopt;
    value.remove_prefix(unit.size());
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    const auto first = parseCount(value.substr(0, dash));
    // For "100-199/1000" dash is 3 and slash is 7, so this takes 3 characters from position 4:
    // "199".
    const auto last = parseCount(value.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    const auto totalText = trim(value.substr(slash + 1));
    if (totalText != "*") {
        range.total = parseCount(totalText);
        // Positions count from 0 and last is inclusive, so "0-99/100" is valid and "0-100/100" is
        // not.
        if (!range.total || *range.total <= *last) return std::nullopt;
    }
    return range;
}

bool ResponseHead::addLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        *this = ResponseHead{};
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            const auto code = line.substr(space + 1, 3);
            // If no number can be read, status keeps the 0 set by the reset above.
            std::from_chars(code.data(), code.data() + code.size(), status);
        }
        return false;
    }
    const auto body = trim(line);
    // A blank line before any status line does not count as the end of a head. Interim and
    // redirect answers end with true as well, so the caller must look at status.
    if (body.empty()) return status != 0;
    const auto colon = body.find(':');
    if (colon == std::string_view::npos) return false;
    const auto name = trim(body.substr(0, colon));
    const auto value = trim(body.substr(colon + 1));
    if (equalsIgnoringCase(name, "Content-Length")) {
        // A repeated field replaces the earlier value, even when the new one is malformed and
        // leaves nothing.
        contentLength = parseCount(value);
    } else if (equalsIgnoringCase(name, "Content-Range")) {
        contentRange = parseContentRange(value);
    } else if (equalsIgnoringCase(name, "ETag")) {
        etag = value;
    } else if (equalsIgnoringCase(name, "Last-Modified")) {
        lastModified = value;
    } else if (equalsIgnoringCase(name, "Location")) {
        hasLocation = !value.empty();
    }
    return false;
}

}  // namespace qm::net
