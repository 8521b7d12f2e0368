#pragma once
// The client's settings: each has one compiled-in default and one environment override.
#include <string>

namespace qm {

struct Settings {
    std::string contentBaseUrl;           // QUILLMERE_CONTENT_BASE_URL: scheme and host of the content site
    std::string webDirectoryUrl;          // QUILLMERE_WEB_DIRECTORY_URL: home page of the web-directory site
    std::string tvVendorDownloadHost;     // QUILLMERE_TV_VENDOR_DOWNLOAD_HOST: scheme and host of the web-TV vendor
    std::string expectedInstallerSigner;  // QUILLMERE_EXPECTED_INSTALLER_SIGNER: subject of the installer's signer
    std::string trustAnchorsFile;         // QUILLMERE_TRUST_ANCHORS: PEM file of the trust anchors for installers
    std::string downloadDefaultPassword;  // QUILLMERE_DOWNLOAD_DEFAULT_PASSWORD: login password of the download record
};

// Compiled defaults, each replaced by its environment variable when that is set and not empty.
Settings loadSettings();

}  // namespace qm
