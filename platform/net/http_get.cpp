/*
 * Fetches a small body over HTTP on the calling thread. The outer loop makes one request per hop,
 * hands each the time left until the deadline, and compares every redirect target with the origin
 * first asked for. Within a request, libcurl's callbacks share one Transfer on the stack: the
 * header and body callbacks count arriving bytes, and the progress callback reads those counts to
 * decide whether to go on. Every failure ends in the same empty result, so callers cannot tell the
 * causes apart.
 */
#include "platform/net/http_get.h"

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/curl_global.h"
#include "platform/net/curl_handles.h"
#include "platform/net/url_origin.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// What one request has received so far, and when: the first byte of the answer must come within
// the limit, and from then on the low-speed rule holds.
struct Transfer {
    Bytes body;
    bool overflowed = false;
    Clock::time_point firstByteBy;
    bool answered = false;
    std::uint64_t received = 0;  // head and body
    Clock::time_point windowStart;
    std::uint64_t receivedAtWindowStart = 0;

    // Header bytes count too, so the first header line ends the first-byte wait and opens the
    // first speed window.
    void count(std::size_t bytes) {
        if (!answered) {
            answered = true;
            windowStart = Clock::now();
        }
        received += bytes;
    }
    // False when the request should be given up now.
    bool onTime() {
        const auto now = Clock::now();
        if (!answered) return now < firstByteBy;
        if (now - windowStart < kHttpGetLowSpeedTime) return true;
        const auto window = std::chrono::duration<double>(now - windowStart).count();
        // The window is measured, not assumed to be exactly kHttpGetLowSpeedTime: a check after
        // 5.5 s requires 1024 * 5.5 = 5632 bytes. Passing starts a new window, so an early burst
        // cannot pay for a later stall.
        if (static_cast<double>(received - receivedAtWindowStart) < kHttpGetLowSpeedBytesPerSecond * window) return false;
        windowStart = now;
        receivedAtWindowStart = received;
        return true;
    }
};

std::size_t collectHead(char*, std::size_t size, std::size_t count, void* transferPointer) {
    static_cast<Transfer*>(transferPointer)->count(size * count);
    return size * count;
}

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* transferPointer) {
    auto& transfer = *static_cast<Transfer*>(transferPointer);
    const std::size_t length = size * count;
    transfer.count(length);
    // Checked before the insert, so body never grows beyond the limit.
    if (transfer.body.size() + length > kHttpGetMaxBodyBytes) {
        transfer.overflowed = true;
        return 0;  // aborts the transfer
    }
    transfer.body.insert(transfer.body.end(), data, data + length);
    return length;
}

// Called by libcurl about once a second even while nothing arrives; non-zero aborts the request.
int checkPace(void* transferPointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(transferPointer)->onTime() ? 0 : 1;
}

// One request, redirects not followed.
struct Answer {
    long status = 0;
    std::string location;  // the absolute redirect target of a 3xx answer with a Location
    Bytes body;
};

std::optional<Answer> requestOnce(const std::string& address, const HttpGetLimits& limits,
                                  std::chrono::milliseconds timeout) {
    net::CurlEasy easy(curl_easy_init());
    if (!easy) return std::nullopt;
    CURL* h = easy.get();
    Transfer transfer;
    // The clock starts before the connection is made, so name lookup and connecting use up part of
    // this allowance.
    transfer.firstByteBy = Clock::now() + limits.firstByteTimeout;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillmere/1");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Turns away a body whose announced length is too large; collectBody enforces the limit when
    // no length was announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpGetMaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &collectHead);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &checkPace);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress callback only while NOPROGRESS is off; without this line
    // checkPace would never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (curl_easy_perform(h) != CURLE_OK || transfer.overflowed) return std::nullopt;
    Answer answer;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    char* location = nullptr;
    // The string belongs to the easy handle, so it is copied before the handle is freed on return.
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        answer.location = location;
    answer.body = std::move(transfer.body);
    return answer;
}

}  // namespace

Bytes httpGet(std::string_view url, Clock::time_point deadline, const HttpGetLimits& limits) {
    net::ensureCurlGlobalInit();
    const auto origin = net::urlOrigin(url);
    if (!origin) return {};
    std::string address(url);
    for (int redirects = 0;; ++redirects) {
        // Rounded up because libcurl reads a timeout of 0 as no timeout: 0.3 ms left becomes 1 ms,
        // and a deadline already reached gives zero or less and returns on the next line.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) return {};
        const auto answer = requestOnce(address, limits, left);
        if (!answer) return {};
        if (answer->status >= 200 && answer->status < 300) return std::move(answer->body);
        // Also covers a 3xx answer without a target, such as 304.
        if (answer->status < 300 || answer->status >= 400 || answer->location.empty()) return {};
        // A redirect: followed only on the same origin, and only so many times.
        if (redirects == kHttpGetMaxRedirects || net::urlOrigin(answer->location) != origin) return {};
        // At most five redirects get here, so one call makes up to six requests.
        address = answer->location;
    }
}

}  // namespace qm
