#pragma once
// The parts of an HTTP response head that a resuming download needs, gathered line by line as
// libcurl hands them over (one head per response, redirects included).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::net {

struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total;  // absent for "*"
};

// Parses "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"); nothing for any other form.
std::optional<ContentRange> parseContentRange(std::string_view value);

struct ResponseHead {
    int status = 0;  // 0 until a status line arrived
    std::optional<std::int64_t> contentLength;
    std::optional<ContentRange> contentRange;
    std::string etag;
    std::string lastModified;
    bool hasLocation = false;

    // Takes one raw header line (CRLF included). A status line starts a new head. Returns true when
    // the line is the blank line that ends the head.
    bool addLine(std::string_view line);
};

}  // namespace qm::net
