/*
 * Guards libcurl's global set-up with a once flag; concurrent first callers wait until it is done.
 */
#include "platform/net/curl_global.h"

#include <mutex>

#include <curl/curl.h>

namespace qm::net {

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace qm::net
