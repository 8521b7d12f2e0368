#pragma once
// What every handler works with: the runtime, the download service, the settings and the state.
#include "core/app_state.h"
#include "core/settings.h"
#include "platform/download_service.h"
#include "platform/runtime.h"

namespace qm {

// The content site's home page, which the main browser opens at start.
inline constexpr std::string_view kHomePagePath = "/Index1.asp";

struct Client {
    Runtime& runtime;
    DownloadService& downloads;
    Settings settings;
    AppState state;

    // contentBaseUrl immediately followed by a site path.
    std::string siteAddress(std::string_view path) const { return settings.contentBaseUrl + std::string(path); }
    // A directory and a file name joined with the platform's separator.
    std::string pathIn(std::string_view directory, std::string_view fileName) const;
};

}  // namespace qm
