#include "platform/net/url_origin.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <curl/curl.h>

namespace qm::net {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextCleanup {
    void operator()(char* text) const { curl_free(text); }
};
using Text = std::unique_ptr<char, TextCleanup>;

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
    // Takes ownership before the copy, so libcurl's string is freed even if the copy throws.
    Text text(raw);
    std::string value(text.get());
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

}  // namespace

std::optional<std::string> urlOrigin(std::string_view address) {
    std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url || address.empty()) return std::nullopt;
    // libcurl needs a terminating zero, which a string_view does not promise.
    const std::string text(address);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto scheme = part(url.get(), CURLUPART_SCHEME);
    const auto host = part(url.get(), CURLUPART_HOST);
    // Fills in the scheme's default port, so an https address without a port equals one that
    // spells out 443.
    const auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty() || !port) return std::nullopt;
    return *scheme + "://" + *host + ":" + *port;
}

}  // namespace qm::net
