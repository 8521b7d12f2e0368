#pragma once
// What the update tells the user when it cannot go on (all shown with the information icon under
// the title "提示"; the client keeps running).
#include <string_view>

namespace qm {

inline constexpr std::string_view kNoticeTitle = "提示";
inline constexpr std::string_view kDownloadFailedMessage = "下载失败，请稍后再试。";
inline constexpr std::string_view kBadSignatureMessage = "升级文件的数字签名无效，已删除。请稍后再试。";
inline constexpr std::string_view kEarlierInstallerMessage = "升级文件的版本比您目前的版本旧，已删除。";
inline constexpr std::string_view kNoPublisherCertificateMessage =
    "本程序的安装中没有发布者证书，无法验证升级文件，因此不能在线升级。";
inline constexpr std::string_view kBadExeNameMessage = "程序文件名含有无法处理的字符，无法自动升级。";
inline constexpr std::string_view kScriptNotWrittenMessage = "无法写入升级脚本，无法自动升级。请稍后再试。";
inline constexpr std::string_view kUpdateBusyMessage = "另一个正在运行的本程序正在升级，请稍后再试。";
inline constexpr std::string_view kUpdateDirectoryUnwritableMessage = "升级目录无法写入，无法在线升级：\n";

// When the site publishes another version that this build cannot install online: a head that says
// how the published version stands against the own one (kNewerVersion… or kOtherVersion…, each
// with the published version, then the own version, then its end; kUnshownVersion… with the own
// version only), what to do (the package or the publisher, for a newer version or for another
// one), and where the packages are published. "新版本" only ever names a later version.
inline constexpr std::string_view kNewerVersionHead = "网站发布了新版本 ";
inline constexpr std::string_view kNewerVersionOwn = "，您目前的版本是 ";
inline constexpr std::string_view kNewerVersionEnd = "。";
inline constexpr std::string_view kOtherVersionHead = "网站发布了版本 ";
inline constexpr std::string_view kOtherVersionOwn = "，您目前的版本是 ";
inline constexpr std::string_view kOtherVersionEnd = "。";
// A published version that may not be shown (see update_notice.h) is not named.
inline constexpr std::string_view kUnshownVersionHead = "网站发布了另一个版本，您目前的版本是 ";
inline constexpr std::string_view kUnshownVersionEnd = "。";

// "在线升级" with nothing to offer. An earlier published version is never installed over the own
// one; the menu says so after kUpToDateMessage (kOlderVersion…, with the published version, then
// the own one, then its end), naming the published version only when it may be shown.
inline constexpr std::string_view kUpToDateMessage = "您目前是最新版！";
inline constexpr std::string_view kOlderVersionHead = "\n网站发布的版本 ";
inline constexpr std::string_view kOlderVersionOwn = " 比您目前的版本 ";
inline constexpr std::string_view kOlderVersionEnd = " 旧，不会用它替换您的版本。";
inline constexpr std::string_view kOlderUnshownVersionHead = "\n网站发布的版本比您目前的版本 ";

inline constexpr std::string_view kInstallNewerPackageMessage = "\n本系统上不能在线升级，请安装新版本的软件包。";
inline constexpr std::string_view kInstallOtherPackageMessage =
    "\n本系统上不能在线升级。如要换用网站发布的版本，请安装它的软件包。";
inline constexpr std::string_view kNoOnlineUpdateNewerMessage =
    "\n本程序的这个版本没有发布者证书，不提供在线升级，请从发布者处获取并安装新版本。";
inline constexpr std::string_view kNoOnlineUpdateOtherMessage =
    "\n本程序的这个版本没有发布者证书，不提供在线升级。如要换用网站发布的版本，请从发布者处获取并安装它。";
inline constexpr std::string_view kPackagePageMessage = "\n软件包的发布页：";

}  // namespace qm
