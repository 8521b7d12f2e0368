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

void startupUpdateCheck(Client& client, NetworkBudget& network) {
    Runtime& rt = client.runtime;
    const std::string address = client.siteAddress("/up.txt");
    const Bytes info = network.wait([&](NetworkDeadline deadline) { return rt.httpGet(address, deadline); });
    const std::string infoPath = updateInfoPath(client);
    // Information that could not be stored (a full disk, a folder the client may not write) is
    // read from the bytes fetched: the network was fine. The file under its name is never read
    // then: this start did not write it (another account's, or an old one).
    if (rt.writeFile(infoPath, info)) {
        client.state.networkFlag = rt.readIniValue(infoPath, "网络连接", "Internet");
        client.state.latestVersion = rt.readIniValue(infoPath, "当前版本", "Version");
    } else {
        rt.logWarning("update information: " + infoPath + " could not be written; the information fetched is used");
        client.state.networkFlag = rt.readIniValueIn(info, "网络连接", "Internet");
        client.state.latestVersion = rt.readIniValueIn(info, "当前版本", "Version");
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
