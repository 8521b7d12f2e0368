// httpGet against the fixture site on loopback: bodies, refusals, redirects, timeouts, the size cap.
#include "platform/net/http_get.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/platform_fixture_server.h"
#include "tests/support/test_paths.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class HttpGetTest : public ::testing::Test {
protected:
    HttpGetTest() {
        std::ofstream(site_ / "up.txt", std::ios::binary) << kUpdateInfo;
    }
    ~HttpGetTest() override {
        std::error_code ignored;
        fs::remove_all(site_, ignored);
    }
    std::string url(const std::string& path) const { return server_.baseUrl() + path; }

    // Text with a NUL and a high byte: the body must come back byte for byte.
    const std::string kUpdateInfo = std::string("[net]\r\nInternet=1\r\n") + '\0' + "binary\xff tail";
    fs::path site_ = test::makeScratchDir("http-get");
    test::FixtureServer server_{site_};
};

// A redirect by a Location header that names `target` (percent-encoded into the fault list).
std::string redirectTo(const std::string& target) {
    std::string encoded;
    for (const char c : target) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            encoded += hex;
        }
    }
    return "/__fault/location=" + encoded + "/up.txt";
}

TEST_F(HttpGetTest, ReturnsTheBodyAfterRedirectsUpToFiveOnTheSameOrigin) {
    const std::string expected = kUpdateInfo;
    const std::string port = std::to_string(server_.port());
    EXPECT_EQ(toString(httpGet(url("/up.txt"))), expected);
    EXPECT_EQ(toString(httpGet(url("/__fault/redirect=5/up.txt"))), expected);
    for (const std::string& target : {std::string("/up.txt"), "http://127.0.0.1:" + port + "/up.txt",
                                      "HTTP://127.0.0.1:" + port + "/up.txt"})
        EXPECT_EQ(toString(httpGet(url(redirectTo(target)))), expected) << target;
}

// The update information and the banners come from the content site only: a redirect elsewhere,
// even to the same server under another name or to a scheme it does not speak, gives nothing and
// is not followed.
TEST_F(HttpGetTest, ARedirectToAnotherOriginIsAFailure) {
    const std::string port = std::to_string(server_.port());
    const std::string targets[] = {
        "http://localhost:" + port + "/up.txt",           // another host name for the same server
        "https://127.0.0.1:" + port + "/up.txt",          // another scheme
        "file://" + (site_ / "up.txt").string(),
        "ftp://127.0.0.1:" + port + "/up.txt",
    };
    for (const auto& target : targets) {
        const auto before = server_.requestedPaths().size();
        EXPECT_TRUE(httpGet(url(redirectTo(target))).empty()) << target;
        EXPECT_EQ(server_.requestedPaths().size(), before + 1) << "only the redirect itself was asked for: " << target;
    }
}

TEST_F(HttpGetTest, EveryFailureGivesAnEmptyBody) {
    const std::string cases[] = {
        url("/missing.txt"),
        url("/__fault/status=500/up.txt"),
        url("/__fault/status=403/up.txt"),
        url("/__fault/status=304/up.txt"),
        url("/__fault/redirect=6/up.txt"),   // one redirect too many
        url("/__fault/drop=3/up.txt"),       // connection broken mid-body
        "http://127.0.0.1:1/up.txt",         // nobody listens
        "not an address",
        "",
        "file://" + (site_ / "up.txt").string(),  // only http and https
    };
    for (const auto& address : cases) EXPECT_TRUE(httpGet(address).empty()) << address;
}

TEST_F(HttpGetTest, StalledServerTimesOut) {
    EXPECT_TRUE(httpGet(url("/__fault/stall=head/up.txt"), 500ms).empty());
    EXPECT_TRUE(httpGet(url("/__fault/stall=body/up.txt"), 500ms).empty());
}

// A server that sends a byte now and then is given up like a silent one, long before the total
// timeout, while a small answer that comes at once is unaffected by the rule.
TEST_F(HttpGetTest, ATricklingServerIsGivenUpByTheLowSpeedRule) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(httpGet(url("/__fault/rate=2/up.txt"), 60s).empty());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, kHttpGetLowSpeedTime - 1s);
    EXPECT_LT(waited, kHttpGetLowSpeedTime + 20s) << "cut by the low-speed rule, not by the 60 s timeout";
    EXPECT_EQ(toString(httpGet(url("/up.txt"), 60s)), kUpdateInfo);
}

// The answer's first byte may come late (the low-speed rule starts with it), but no later than the
// first-byte limit; and the deadline ends even a trickle fast enough for the rule.
TEST_F(HttpGetTest, ALateFirstByteIsAwaitedUpToItsLimitAndTheDeadlineEndsEverything) {
    using Clock = std::chrono::steady_clock;
    EXPECT_EQ(toString(httpGet(url("/__fault/delay=6500/up.txt"), 30s)), kUpdateInfo)
        << "a first byte later than the low-speed time is still awaited";

    auto started = Clock::now();
    EXPECT_TRUE(httpGet(url("/__fault/stall=head/up.txt"), started + 30s, HttpGetLimits{.firstByteTimeout = 2s}).empty());
    auto waited = Clock::now() - started;
    EXPECT_GE(waited, 2s);
    EXPECT_LT(waited, 5s) << "given up at the first-byte limit, not at the deadline";

    {
        std::ofstream big(site_ / "big.bin", std::ios::binary);
        big << std::string(256 * 1024, 'a');
    }
    started = Clock::now();
    EXPECT_TRUE(httpGet(url("/__fault/rate=4000/big.bin"), started + 3s).empty());
    waited = Clock::now() - started;
    EXPECT_GE(waited, 3s - 100ms);
    EXPECT_LT(waited, 5s) << "a trickle above the low-speed rule ends at the deadline";
}

TEST_F(HttpGetTest, BodyIsCappedAtTheLimit) {
    {
        std::ofstream big(site_ / "limit.bin", std::ios::binary);
        big << std::string(kHttpGetMaxBodyBytes, 'a');
    }
    EXPECT_EQ(httpGet(url("/limit.bin"), 60s).size(), kHttpGetMaxBodyBytes);
    {
        std::ofstream over(site_ / "limit.bin", std::ios::app | std::ios::binary);
        over << 'b';
    }
    EXPECT_TRUE(httpGet(url("/limit.bin"), 60s).empty());
}

TEST_F(HttpGetTest, ConcurrentCallsFromSeveralThreads) {
    std::vector<std::string> bodies(8);
    std::vector<std::thread> threads;
    for (auto& body : bodies) threads.emplace_back([&] { body = toString(httpGet(url("/up.txt"))); });
    for (auto& thread : threads) thread.join();
    for (const auto& body : bodies) EXPECT_EQ(body, kUpdateInfo);
}

}  // namespace
}  // namespace qm
