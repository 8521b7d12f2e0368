/*
 * Parses a request head from a byte buffer and, as a separate step, judges whether the origin
 * accepts it. The parser keeps no state between calls: while the head is incomplete, the caller
 * passes the whole buffer again with more bytes in it. It finds the end of the head, then feeds
 * the first line to the request-line parser and the others to the field parser, stopping at the
 * first bad one. Results are built in a local head and handed over only on success, so a failed
 * parse never exposes half-filled fields.
 */
#include "platform/net/http_request_head.h"

#include <algorithm>
#include <charconv>

namespace qm::net {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// ASCII only and independent of the locale, unlike std::tolower.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// RFC 9110 token characters.
bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Visible ASCII and obs-text; no controls, no spaces (a request target).
bool isTargetChar(char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; }

// Field values: visible characters, spaces and tabs.
bool isValueChar(char c) { return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f); }

// Returns a view into the same bytes, so nothing is copied.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool parseRequestLine(std::string_view line, RequestHead& head) {
    const auto firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos) return false;
    // The target ends at the second space and the version takes all the rest. Two spaces after the
    // method therefore give an empty target, and a trailing space spoils the version; both are
    // refused.
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return false;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!isToken(method)) return false;
    // The leading '/' rule also refuses the absolute form and the "*" of OPTIONS.
    if (target.empty() || target.front() != '/' || !std::all_of(target.begin(), target.end(), isTargetChar))
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
    head.method = method;
    head.target = target;
    return true;
}

bool parseLength(std::string_view text, std::int64_t& value) {
    // Digits are checked first because from_chars would accept a minus sign. A number too large
    // for 64 bits is reported by from_chars as an error and refused too.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// One header field line; false when it is malformed or repeats a field that is read.
bool parseField(std::string_view line, RequestHead& head, bool& sawLength) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, colon);
    if (!isToken(name)) return false;  // also refuses white space before the colon and folded lines
    const std::string_view rawValue = line.substr(colon + 1);
    // Runs on the untrimmed value, so a control character at either edge is caught as well.
    if (!std::all_of(rawValue.begin(), rawValue.end(), isValueChar)) return false;
    const std::string_view value = trimBlanks(rawValue);

    if (equalsIgnoringCase(name, "transfer-encoding")) return false;
    if (equalsIgnoringCase(name, "content-length")) {
        // sawLength is needed because contentLength is 0 both when absent and after
        // "Content-Length: 0"; the value alone could not reveal a repeat.
        if (sawLength || !parseLength(value, head.contentLength)) return false;
        sawLength = true;
        return true;
    }
    // Pairs a lower-case field name with the member that stores it. To read another field, add a
    // RequestHead member and a row in kFields.
    struct Field {
        std::string_view name;
        std::string RequestHead::*member;
    };
    static constexpr Field kFields[] = {
        {"host", &RequestHead::host},
        {"content-type", &RequestHead::contentType},
        {"range", &RequestHead::range},
        {"origin", &RequestHead::origin},
        {"sec-fetch-site", &RequestHead::secFetchSite},
        {"sec-fetch-mode", &RequestHead::secFetchMode},
        {"sec-fetch-dest", &RequestHead::secFetchDest},
    };
    for (const Field& field : kFields) {
        if (!equalsIgnoringCase(name, field.name)) continue;
        std::string& stored = head.*field.member;
        // A repeated field is ambiguous (which Host, which Origin?): refused, even when empty.
        if (!stored.empty() || value.empty()) return false;
        // Copies the text, so the head stays valid after the receive buffer changes.
        stored = value;
        return true;
    }
    return true;  // a field this origin does not read
}

}  // namespace

std::string_view RequestHead::path() const {
    const std::string_view all = target;
    // Without a '?', find gives npos and substr returns the whole target. The view points into
    // target and must not outlive it.
    return all.substr(0, all.find('?'));
}

RequestHeadParse parseRequestHead(std::string_view received, std::size_t maxHeadBytes, std::int64_t maxBodyBytes) {
    RequestHeadParse result;
    const auto end = received.find(kHeadEnd);
    // The blank line counts towards the limit: with maxHeadBytes 100, a head whose end is found at
    // 96 just fits, and one at 97 is too large.
    if (end == std::string_view::npos || end + kHeadEnd.size() > maxHeadBytes) {
        // Bytes beyond the limit can never complete a head that fits.
        result.status = (end != std::string_view::npos || received.size() >= maxHeadBytes)
                            ? RequestHeadStatus::HeadTooLarge
                            : RequestHeadStatus::Incomplete;
        return result;
    }
    // Keeps the last line's own CRLF, so every search in the loop below finds a line end and
    // lineEnd is never npos.
    const std::string_view headText = received.substr(0, end + kLineEnd.size());
    // Set in advance so that each early return in the loop reports Malformed.
    result.status = RequestHeadStatus::Malformed;

    RequestHead head;
    bool sawLength = false;
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < headText.size()) {
        const auto lineEnd = headText.find(kLineEnd, lineStart);
        const std::string_view line = headText.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + kLineEnd.size();
        // Splitting at CRLF leaves a lone CR or LF inside the line; refusing it means no line can
        // be read as two.
        if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) return result;
        if (first ? !parseRequestLine(line, head) : !parseField(line, head, sawLength)) return result;
        first = false;
    }
    // Comes after the loop, so a malformed head is reported as such even when its length is also
    // too large.
    if (head.contentLength > maxBodyBytes) {
        result.status = RequestHeadStatus::BodyTooLarge;
        return result;
    }
    result.status = RequestHeadStatus::Complete;
    result.head = std::move(head);
    // With end at 40 the head takes 44 bytes, and the body starts at received[44].
    result.headLength = end + kHeadEnd.size();
    return result;
}

int requestRefusal(const RequestHead& head, const OriginIdentity& identity) {
    // Compared exactly, letter case included. The 403 checks come before the target is looked at,
    // so their answer does not depend on whether the prefix matches.
    if (head.host != identity.host) return 403;
    // A missing Origin passes, since browsers leave it out of many same-origin requests.
    if (!head.origin.empty() && head.origin != identity.origin) return 403;
    // "none": a navigation nobody's page started; the player views open their pages so.
    const bool fromPlayerPage = head.secFetchSite == "same-origin" ||
                                (head.secFetchSite == "none" && head.secFetchMode == "navigate" && head.origin.empty());
    if (!fromPlayerPage) return 403;
    const std::string_view target = head.target;
    const std::string_view secret = identity.secretPrefix;
    // An empty prefix would match every target, so it refuses all instead. With the prefix "/abc",
    // "/abc/x" passes while "/abc" and "/abcd/x" get 404.
    if (secret.empty() || !target.starts_with(secret) || target.size() == secret.size() || target[secret.size()] != '/')
        return 404;
    return 0;
}

}  // namespace qm::net
