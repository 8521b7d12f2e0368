#include "core/settings.h"

#include <cstdlib>

#include "core/settings_defaults.h"

namespace qm {
namespace {

std::string settingValue(const char* environmentName, const char* compiledDefault) {
    const char* value = std::getenv(environmentName);
    return (value != nullptr && *value != '\0') ? std::string(value) : std::string(compiledDefault);
}

}  // namespace

Settings loadSettings() {
    Settings settings;
    settings.contentBaseUrl = settingValue("QUILLMERE_CONTENT_BASE_URL", QM_DEFAULT_CONTENT_BASE_URL);
    settings.webDirectoryUrl = settingValue("QUILLMERE_WEB_DIRECTORY_URL", QM_DEFAULT_WEB_DIRECTORY_URL);
    settings.tvVendorDownloadHost =
        settingValue("QUILLMERE_TV_VENDOR_DOWNLOAD_HOST", QM_DEFAULT_TV_VENDOR_DOWNLOAD_HOST);
    settings.expectedInstallerSigner =
        settingValue("QUILLMERE_EXPECTED_INSTALLER_SIGNER", QM_DEFAULT_EXPECTED_INSTALLER_SIGNER);
    settings.trustAnchorsFile = settingValue("QUILLMERE_TRUST_ANCHORS", QM_DEFAULT_TRUST_ANCHORS);
    settings.downloadDefaultPassword =
        settingValue("QUILLMERE_DOWNLOAD_DEFAULT_PASSWORD", QM_DEFAULT_DOWNLOAD_PASSWORD);
    return settings;
}

}  // namespace qm
