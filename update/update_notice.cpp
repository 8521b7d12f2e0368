#include "update/update_notice.h"

#include "core/text_utils.h"
#include "ui/main_window_names.h"
#include "update/update_messages.h"

namespace qm {
namespace {

constexpr std::string_view kSection = "Update";
constexpr std::string_view kToldKey = "NoticeShownFor";

// UTF-8 with its byte-order mark, which the INI reader takes as UTF-8 whatever the system's code page.
Bytes noticeRecord(std::string_view version) {
    const std::string text = joinText({"\xEF\xBB\xBF[", kSection, "]\r\n", kToldKey, "=", version, "\r\n"});
    return Bytes(text.begin(), text.end());
}

}  // namespace

std::optional<std::string> updateUnavailableNotice(Client& client) {
    Runtime& rt = client.runtime;
    std::string_view whatToDo;
    if (rt.scriptDialect() != ScriptDialect::WindowsBatch)
        whatToDo = kInstallPackageMessage;
    else if (!rt.hasTrustAnchors(client.settings.trustAnchorsFile))
        whatToDo = kNoOnlineUpdateMessage;
    else
        return std::nullopt;
    const std::string ownVersion = asText(rt.getProperty({mainwin::kWindow, mainwin::kVersionLabel}, Property::Caption));
    return joinText({kNewVersionMessage, client.state.latestVersion, kOwnVersionMessage, ownVersion, whatToDo});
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
