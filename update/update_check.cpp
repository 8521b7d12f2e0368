#include "update/update_check.h"

#include "core/text_utils.h"
#include "ui/main_window_names.h"
#include "update/update_messages.h"
#include "update/update_notice.h"
#include "update/update_window.h"

namespace qm {
namespace {

constexpr std::string_view kUpdateInfoFile = "up.ini";

std::string updateInfoPath(Client& client) { return client.pathIn(client.runtime.getRunDirectory(), kUpdateInfoFile); }

// A published version is what a version can be: 1 to kMaxVersionLength characters of ASCII
// letters, digits and ". - _ +" ("1.5", "1.6-beta2"). Anything else (a missing section or key, an
// empty value, a control byte, markup, blanks, a line that did not decode, a text longer than any
// version) means the site published no version: there is nothing to offer, and nothing of it is
// ever shown to the user.
constexpr std::size_t kMaxVersionLength = 32;

bool isVersionCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
           c == '_' || c == '+';
}

bool isUsableVersion(std::string_view version) {
    if (version.empty() || version.size() > kMaxVersionLength) return false;
    for (const char c : version)
        if (!isVersionCharacter(c)) return false;
    return true;
}

}  // namespace

void startupUpdateCheck(Client& client, NetworkDeadline deadline) {
    Runtime& rt = client.runtime;
    const Bytes info = rt.httpGet(client.siteAddress("/up.txt"), deadline);
    const std::string infoPath = updateInfoPath(client);
    // Information that could not be stored is not read back: the file under its name was not
    // written by this start (another account's, or an old one). Without it there is nothing to go on.
    if (rt.writeFile(infoPath, info)) {
        client.state.networkFlag = rt.readIniValue(infoPath, "网络连接", "Internet");
        client.state.latestVersion = rt.readIniValue(infoPath, "当前版本", "Version");
    } else {
        rt.logWarning("update information: " + infoPath + " could not be written");
        client.state.networkFlag.clear();
        client.state.latestVersion.clear();
    }
    if (compareText(client.state.networkFlag, "1") != 0) {
        rt.messageBox("网络有问题！请稍后再试", kMessageBoxPlain);
        rt.endProgram(0);
    }
    if (!versionDiffers(client)) return;
    if (const auto notice = updateUnavailableNotice(client)) {
        noticeUnavailableUpdateOnce(client, *notice);
        return;
    }
    rt.loadWindow(updateWindowForm(), true);
}

bool versionDiffers(Client& client) {
    if (!isUsableVersion(client.state.latestVersion)) return false;
    const std::string ownVersion =
        asText(client.runtime.getProperty({mainwin::kWindow, mainwin::kVersionLabel}, Property::Caption));
    return compareText(ownVersion, client.state.latestVersion) != 0;
}

void checkForUpdate(Client& client) {
    if (!versionDiffers(client)) {
        client.runtime.messageBox("您目前是最新版！", kMessageBoxPlain);
        return;
    }
    if (const auto notice = updateUnavailableNotice(client)) {
        client.runtime.messageBox(*notice, kMessageBoxInformation, kNoticeTitle);
        return;
    }
    client.runtime.loadWindow(updateWindowForm(), true);
}

}  // namespace qm
