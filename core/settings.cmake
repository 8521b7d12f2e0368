# The client's settings, one row each. Every row feeds the CMake cache default QM_DEFAULT_<NAME>,
# the generated table core/settings_table.h (the Settings struct and its reader are built from it),
# the environment override QUILLMERE_<NAME> and the settings table in README.md (a test compares).
#
#   qm_setting(<NAME> <member of Settings> <Text|Number> <default> <meaning>)
#
# Number settings are whole numbers from 0 to 2^64-1.
qm_setting(CONTENT_BASE_URL contentBaseUrl Text "http://127.0.0.1:8765"
  "scheme and host of the content site")
qm_setting(WEB_DIRECTORY_URL webDirectoryUrl Text "http://127.0.0.1:8765/webdir/index.htm"
  "home page of the web-directory site of the toolbar")
qm_setting(PACKAGE_PAGE_URL packagePageUrl Text ""
  "page where the client's packages are published, named by the update notice (plain text); empty: the content site's home page")
qm_setting(TV_VENDOR_DOWNLOAD_HOST tvVendorDownloadHost Text "http://127.0.0.1:8765/tvvendor"
  "scheme and host of the web-TV vendor's download server")
qm_setting(EXPECTED_INSTALLER_SIGNER expectedInstallerSigner Text "CN=Quillmere Installer Signing,O=Quillmere"
  "subject (RFC 2253) of the installer's signer")
qm_setting(TRUST_ANCHORS trustAnchorsFile Text "trust-anchors.pem"
  "PEM file of the installer trust anchors; a relative name is looked up beside the program, then in ../share/quillmere, each only in a folder no other account can write; without a certificate there every installer is refused")
qm_setting(LOG logLevel Text "error"
  "diagnostics written to standard error: error, warning, info or debug (each shows the ones before it)")
qm_setting(DOWNLOAD_DEFAULT_PASSWORD downloadDefaultPassword Text "guest@example.org"
  "default login password of the download record")
qm_setting(PLAYER_RESPONSE_MAX_BYTES playerResponseMaxBytes Number 67108864
  "largest response of the content site, in bytes, that the Flash player origin passes on to a movie; a longer one is cut off")
qm_setting(PLAYER_REQUEST_MAX_BYTES playerRequestMaxBytes Number 4194304
  "largest request body, in bytes, that the Flash player origin takes from a movie (a form it posts); a longer one is refused")
qm_setting(MAX_DOWNLOAD_BYTES maxDownloadBytes Number 2147483648
  "largest file, in bytes, that a page may save into the download folder (2 GiB); a larger one is stopped and removed")
qm_setting(MAX_INSTALLER_BYTES maxInstallerBytes Number 536870912
  "largest installer the update downloads, in bytes (512 MiB)")
