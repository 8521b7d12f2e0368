#include "update/update_notice.h"

#include "core/text_utils.h"
#include "ui/main_window_names.h"
#include "update/update_messages.h"
#include "update/version_order.h"

namespace qm {
namespace {

constexpr std::string_view kSection = "Update";
constexpr std::string_view kToldKey = "NoticeShownFor";

// UTF-8 with its byte-order mark, which the INI reader takes as UTF-8 whatever the system's code page.
Bytes noticeRecord(std::string_view version) {
    const std::string text = joinText({"\xEF\xBB\xBF[", kSection, "]\r\n", kToldKey, "=", version, "\r\n"});
    return Bytes(text.begin(), text.end());
}

// The longest package page the notice shows; a longer one, or one with a control byte or blank,
// gives way to the content site's home page.
constexpr std::size_t kMaxPackagePageLength = 512;

bool isShowablePage(std::string_view address) {
    if (address.empty() || address.size() > kMaxPackagePageLength) return false;
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F') return false;
    return true;
}

constexpr std::size_t kMaxShownVersionLength = 32;

bool isVersionCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
           c == '_' || c == '+';
}

}  // namespace

std::string ownVersion(Client& client) {
    return asText(client.runtime.getProperty({mainwin::kWindow, mainwin::kVersionLabel}, Property::Caption));
}

bool isShowableVersion(std::string_view version) {
    if (version.empty() || version.size() > kMaxShownVersionLength) return false;
    for (const char c : version)
        if (!isVersionCharacter(c)) return false;
    return true;
}

std::string earlierVersionMessage(std::string_view published, std::string_view own) {
    if (!isShowableVersion(published)) return joinText({kUpToDateMessage, kOlderUnshownVersionHead, own, kOlderVersionEnd});
    return joinText({kUpToDateMessage, kOlderVersionHead, published, kOlderVersionOwn, own, kOlderVersionEnd});
}

std::string packagePageAddress(const Client& client) {
    const std::string& page = client.settings.packagePageUrl;
    return isShowablePage(page) ? page : client.siteAddress(kHomePagePath);
}

std::optional<std::string> updateUnavailableNotice(Client& client) {
    Runtime& rt = client.runtime;
    const bool byPackage = rt.scriptDialect() != ScriptDialect::WindowsBatch;
    if (!byPackage && rt.hasTrustAnchors(client.settings.trustAnchorsFile)) return std::nullopt;
    const std::string own = ownVersion(client);
    const std::string& published = client.state.latestVersion;
    const VersionOrder order = compareVersions(published, own);
    const bool newer = order == VersionOrder::Newer;
    // An earlier version never gets this far (update_check.h): it is no update at all.
    std::string head;
    if (!isShowableVersion(published))
        head = joinText({kUnshownVersionHead, own, kUnshownVersionEnd});
    else if (newer)
        head = joinText({kNewerVersionHead, published, kNewerVersionOwn, own, kNewerVersionEnd});
    else
        head = joinText({kOtherVersionHead, published, kOtherVersionOwn, own, kOtherVersionEnd});
    const std::string_view whatToDo = byPackage ? (newer ? kInstallNewerPackageMessage : kInstallOtherPackageMessage)
                                                : (newer ? kNoOnlineUpdateNewerMessage : kNoOnlineUpdateOtherMessage);
    return joinText({head, whatToDo, kPackagePageMessage, packagePageAddress(client)});
}

void noticeUnavailableUpdateOnce(Client& client, const std::string& notice) {
    Runtime& rt = client.runtime;
    const std::string directory = rt.getUserDataDirectory();
    const std::string record = directory.empty() ? std::string() : client.pathIn(directory, kUpdateNoticeFile);
    const std::string version = client.state.latestVersion;
    if (!record.empty() && rt.readIniValue(record, kSection, kToldKey) == version) return;
    // Posted: it runs once the creation handler is done and the main window shows (a copy that the
    // single-instance guard ends first tells nothing and remembers nothing).
    rt.postToUiThread([&client, notice, record, version] {
        Runtime& runtime = client.runtime;
        runtime.showNotice(notice, kMessageBoxInformation, kNoticeTitle);
        if (!record.empty() && !runtime.writeFile(record, noticeRecord(version)))
            runtime.logWarning("update notice: cannot remember the version told in " + record +
                               "; it will be told again at the next start");
    });
}

}  // namespace qm
