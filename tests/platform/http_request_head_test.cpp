// The request head parser of the Flash player origin, on hand-written heads.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/http_request_head.h"

namespace qm::net {
namespace {

// Small limits keep the oversized cases short; the tests below build their too-large inputs from
// these two values.
constexpr std::size_t kHeadLimit = 1024;
constexpr std::int64_t kBodyLimit = 100;

RequestHeadParse parse(std::string_view text) { return parseRequestHead(text, kHeadLimit, kBodyLimit); }

// Field names are matched without regard to case (HOST, sec-fetch-site), and a field the origin
// does not act on, such as X-Other, does not spoil the parse.
TEST(RequestHead, ReadsTheRequestLineAndTheFieldsTheOriginActsOn) {
    const std::string text =
        "POST /s3cr3t/site/a.txt?x=1 HTTP/1.1\r\n"
        "HOST: 127.0.0.1:9\r\n"
        "Content-Type:  text/plain \r\n"
        "Range: bytes=0-\r\n"
        "Origin: http://127.0.0.1:9\r\n"
        "sec-fetch-site: same-origin\r\n"
        "Sec-Fetch-Mode: no-cors\r\n"
        "Sec-Fetch-Dest: empty\r\n"
        "X-Other: ignored\r\n"
        "Content-Length: 5\r\n"
        "\r\n"
        "hello";
    const RequestHeadParse parsed = parse(text);
    // An ASSERT, since the fields below mean something only once the head is complete.
    ASSERT_EQ(parsed.status, RequestHeadStatus::Complete);
    const RequestHead& head = parsed.head;
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.target, "/s3cr3t/site/a.txt?x=1");
    // The path is the target cut before the '?', while target itself keeps the query.
    EXPECT_EQ(head.path(), "/s3cr3t/site/a.txt");
    EXPECT_EQ(head.host, "127.0.0.1:9");
    // Both spaces after the colon and the one before the line end are dropped from the value.
    EXPECT_EQ(head.contentType, "text/plain");
    EXPECT_EQ(head.range, "bytes=0-");
    EXPECT_EQ(head.origin, "http://127.0.0.1:9");
    EXPECT_EQ(head.secFetchSite, "same-origin");
    EXPECT_EQ(head.secFetchMode, "no-cors");
    EXPECT_EQ(head.secFetchDest, "empty");
    EXPECT_EQ(head.contentLength, 5);
    // The head length counts the blank line but not the body, so it is the offset where the 5
    // bytes of "hello" begin.
    EXPECT_EQ(parsed.headLength, text.size() - 5);
}

TEST(RequestHead, WaitsForTheWholeHeadAndBoundsIt) {
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    // Every proper prefix is tried, from the empty text to the head without its last line feed;
    // none may be taken for malformed.
    for (std::size_t cut = 0; cut < head.size(); ++cut)
        EXPECT_EQ(parse(head.substr(0, cut)).status, RequestHeadStatus::Incomplete) << cut;
    EXPECT_EQ(parse(head).status, RequestHeadStatus::Complete);

    // 16 bytes of request line, 3 of "X: " and 1024 of value make 1043, past the limit with no
    // blank line in sight.
    const std::string endless = "GET / HTTP/1.1\r\nX: " + std::string(kHeadLimit, 'a');
    EXPECT_EQ(parse(endless).status, RequestHeadStatus::HeadTooLarge);
    // A head that ends, but beyond the limit, is too large as well.
    EXPECT_EQ(parse(endless + "\r\n\r\n").status, RequestHeadStatus::HeadTooLarge);
    // The declared length alone decides: no body byte follows here, yet 101 is refused and exactly
    // 100 passes.
    EXPECT_EQ(parse("GET / HTTP/1.1\r\nContent-Length: 101\r\n\r\n").status, RequestHeadStatus::BodyTooLarge);
    EXPECT_EQ(parse("GET / HTTP/1.1\r\nContent-Length: 100\r\n\r\n").status, RequestHeadStatus::Complete);
}

TEST(RequestHead, RefusesWhatItCannotReadUnambiguously) {
    // Repeated fields are refused even when their values agree, as with the two Content-Length: 1
    // lines, and a length too big for 64 bits is malformed, not merely too large.
    const char* const malformed[] = {
        "GET /\r\n\r\n",                                                  // no version
        "GET / HTTP/2.0\r\n\r\n",                                         // not HTTP/1.x
        "GET  / HTTP/1.1\r\n\r\n",                                        // two spaces
        "GET http://127.0.0.1/ HTTP/1.1\r\n\r\n",                         // absolute form
        "GET * HTTP/1.1\r\n\r\n",                                         // asterisk form
        "G(T / HTTP/1.1\r\n\r\n",                                         // method not a token
        "GET /a\x01 HTTP/1.1\r\n\r\n",                                    // control character in the target
        "GET / HTTP/1.1\r\nHost a\r\n\r\n",                               // no colon
        "GET / HTTP/1.1\r\nHost : a\r\n\r\n",                             // space before the colon
        "GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n",                      // folded line
        "GET / HTTP/1.1\r\nX: a\nY: b\r\n\r\n",                           // bare line feed
        "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",                   // two hosts
        "GET / HTTP/1.1\r\nSec-Fetch-Site: none\r\nsec-fetch-site: same-origin\r\n\r\n",
        "GET / HTTP/1.1\r\nOrigin:\r\n\r\n",                              // an empty field that is read
        "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
    };
    for (const char* text : malformed) EXPECT_EQ(parse(text).status, RequestHeadStatus::Malformed) << text;
    // The explicit length of 26 keeps the text whole; as a plain C string it would end at the NUL
    // and look like an unfinished head.
    const std::string withNul("GET / HTTP/1.1\r\nX: a\0z\r\n\r\n", 26);  // NUL in a value
    EXPECT_EQ(parse(withNul).status, RequestHeadStatus::Malformed);
}

}  // namespace
}  // namespace qm::net
