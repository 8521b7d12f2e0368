#include "platform/net/http_get.h"

#include <optional>
#include <string>

#include "platform/net/curl_global.h"
#include "platform/net/curl_handles.h"
#include "platform/net/url_origin.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

struct BodySink {
    Bytes body;
    bool overflowed = false;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* sinkPointer) {
    auto& sink = *static_cast<BodySink*>(sinkPointer);
    const std::size_t length = size * count;
    if (sink.body.size() + length > kHttpGetMaxBodyBytes) {
        sink.overflowed = true;
        return 0;  // aborts the transfer
    }
    sink.body.insert(sink.body.end(), data, data + length);
    return length;
}

// One request, redirects not followed.
struct Answer {
    long status = 0;
    std::string location;  // the absolute redirect target of a 3xx answer with a Location
    Bytes body;
};

std::optional<Answer> requestOnce(const std::string& address, std::chrono::milliseconds connectTimeout,
                                  std::chrono::milliseconds timeout) {
    net::CurlEasy easy(curl_easy_init());
    if (!easy) return std::nullopt;
    CURL* h = easy.get();
    BodySink sink;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillmere/1");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kHttpGetLowSpeedBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kHttpGetLowSpeedTime.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpGetMaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (curl_easy_perform(h) != CURLE_OK || sink.overflowed) return std::nullopt;
    Answer answer;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        answer.location = location;
    answer.body = std::move(sink.body);
    return answer;
}

}  // namespace

Bytes httpGet(std::string_view url, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds totalTimeout) {
    net::ensureCurlGlobalInit();
    const auto origin = net::urlOrigin(url);
    if (!origin) return {};
    const auto deadline = Clock::now() + totalTimeout;
    std::string address(url);
    for (int redirects = 0;; ++redirects) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) return {};
        const auto answer = requestOnce(address, connectTimeout, left);
        if (!answer) return {};
        if (answer->status >= 200 && answer->status < 300) return std::move(answer->body);
        if (answer->status < 300 || answer->status >= 400 || answer->location.empty()) return {};
        // A redirect: followed only on the same origin, and only so many times.
        if (redirects == kHttpGetMaxRedirects || net::urlOrigin(answer->location) != origin) return {};
        address = answer->location;
    }
}

}  // namespace qm
