#include "platform/net/http_get.h"

#include <string>

#include "platform/net/curl_global.h"
#include "platform/net/curl_handles.h"

namespace qm {
namespace {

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

}  // namespace

Bytes httpGet(std::string_view url, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds totalTimeout) {
    net::ensureCurlGlobalInit();
    net::CurlEasy easy(curl_easy_init());
    if (!easy || url.empty()) return {};
    CURL* h = easy.get();
    const std::string address(url);
    BodySink sink;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillmere/1");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpGetMaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (curl_easy_perform(h) != CURLE_OK || sink.overflowed) return {};
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return {};
    return std::move(sink.body);
}

}  // namespace qm
