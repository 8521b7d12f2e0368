#pragma once
// The head of one HTTP/1.x request as the Flash player origin receives it: the request line and
// the few header fields it acts on. Pure: bytes in, a verdict and the fields out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::net {

struct RequestHead {
    std::string method;  // as sent: a token, case counting
    std::string target;  // path and query, as sent; always starts with '/'
    // Header fields, empty when absent. Each may appear once; names ignore letter case.
    std::string host;
    std::string contentType;
    std::string range;
    std::string origin;
    std::string secFetchSite;
    std::string secFetchMode;
    std::string secFetchDest;
    std::int64_t contentLength = 0;  // 0 when absent

    std::string_view path() const;  // the target up to its query
};

enum class RequestHeadStatus {
    Incomplete,    // no blank line yet, within maxHeadBytes: wait for more bytes
    Complete,      // head parsed; the body is the next contentLength bytes after headLength
    Malformed,     // not a request this origin takes (answer 400)
    HeadTooLarge,  // no end of head within maxHeadBytes (answer 431)
    BodyTooLarge,  // Content-Length over maxBodyBytes (answer 413)
};

struct RequestHeadParse {
    RequestHeadStatus status = RequestHeadStatus::Incomplete;
    RequestHead head;             // filled when Complete
    std::size_t headLength = 0;   // when Complete: bytes of the head, blank line included
};

// Parses the start of `received`. Lines end with CRLF; the head ends at the first empty line.
// Refused as Malformed: a request line other than "METHOD SP TARGET SP HTTP/1.x", a target not
// starting with '/', control characters, a line without a colon or with white space before it,
// folded lines, a repeated field this origin reads, a Content-Length that is not a plain
// number, and any Transfer-Encoding (bodies are taken by length only).
RequestHeadParse parseRequestHead(std::string_view received, std::size_t maxHeadBytes, std::int64_t maxBodyBytes);

// What the player origin knows itself by, to judge a request from its head alone.
struct OriginIdentity {
    std::string_view host;          // the Host a request must carry: "127.0.0.1:PORT"
    std::string_view origin;        // the only Origin a request may carry: "http://127.0.0.1:PORT"
    std::string_view secretPrefix;  // "/<secret>": every target served starts with it and a '/'
};

// Whether the origin takes a request with this head at all, decided before any of its body is
// read: 0 when it does; 403 when its Host is not the origin's or its fetch metadata do not say it
// comes from a player page (Sec-Fetch-Site "same-origin", or "none" for a navigation without an
// Origin; an Origin other than the origin's own); 404 when its target lacks the secret.
int requestRefusal(const RequestHead& head, const OriginIdentity& identity);

}  // namespace qm::net
