#include "update/update_check.h"

#include "core/text_utils.h"
#include "ui/main_window_names.h"
#include "update/update_messages.h"
#include "update/update_notice.h"
#include "update/update_window.h"
#include "update/version_order.h"

namespace qm {
namespace {

constexpr std::string_view kUpdateInfoFile = "up.ini";

std::string updateInfoPath(Client& client) { return client.pathIn(client.runtime.getRunDirectory(), kUpdateInfoFile); }

// A published version is a short line of printable text (up to kMaxPublishedVersionBytes bytes of
// UTF-8, no control byte): "1.6", "1.6-beta2", "1.6 正式版". Anything else (a missing section or
// key, an empty value, a control byte, a line that did not decode, a text longer than any version)
// means the site published no version, and there is nothing to offer. Which of them may be shown to
// the user is a stricter rule of its own (update_notice.h).
constexpr std::size_t kMaxPublishedVersionBytes = 64;

// The length of the UTF-8 sequence that starts with `lead`, 0 when no sequence starts with it.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool isPublishedVersion(std::string_view version) {
    if (version.empty() || version.size() > kMaxPublishedVersionBytes) return false;
    for (std::size_t at = 0; at < version.size();) {
        const auto lead = static_cast<unsigned char>(version[at]);
        if (lead < 0x20 || lead == 0x7F) return false;
        const std::size_t length = utf8SequenceLength(lead);
        if (length == 0 || at + length > version.size()) return false;
        for (std::size_t next = at + 1; next < at + length; ++next)
            if ((static_cast<unsigned char>(version[next]) & 0xC0) != 0x80) return false;
        at += length;
    }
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

PublishedVersionStanding publishedVersionStanding(Client& client) {
    const std::string& published = client.state.latestVersion;
    if (!isPublishedVersion(published)) return PublishedVersionStanding::NotPublished;
    const std::string own = ownVersion(client);
    if (compareText(own, published) == 0) return PublishedVersionStanding::Own;
    if (compareVersions(published, own) == VersionOrder::Older) return PublishedVersionStanding::Earlier;
    return PublishedVersionStanding::Offered;
}

bool versionDiffers(Client& client) { return publishedVersionStanding(client) == PublishedVersionStanding::Offered; }

void checkForUpdate(Client& client) {
    Runtime& rt = client.runtime;
    switch (publishedVersionStanding(client)) {
    case PublishedVersionStanding::NotPublished:
    case PublishedVersionStanding::Own:
        rt.messageBox(kUpToDateMessage, kMessageBoxPlain);
        return;
    case PublishedVersionStanding::Earlier:
        rt.messageBox(earlierVersionMessage(client.state.latestVersion, ownVersion(client)), kMessageBoxPlain);
        return;
    case PublishedVersionStanding::Offered:
        break;
    }
    if (const auto notice = updateUnavailableNotice(client)) {
        rt.messageBox(*notice, kMessageBoxInformation, kNoticeTitle);
        return;
    }
    rt.loadWindow(updateWindowForm(), true);
}

}  // namespace qm
