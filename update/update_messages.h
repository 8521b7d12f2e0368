#pragma once
// What the update tells the user when it cannot go on (all shown with the information icon under
// the title "提示"; the client keeps running).
#include <string_view>

namespace qm {

inline constexpr std::string_view kNoticeTitle = "提示";
inline constexpr std::string_view kDownloadFailedMessage = "下载失败，请稍后再试。";
inline constexpr std::string_view kBadSignatureMessage = "升级文件的数字签名无效，已删除。请稍后再试。";
inline constexpr std::string_view kNoPublisherCertificateMessage =
    "本程序的安装中没有发布者证书，无法验证升级文件，因此不能在线升级。";
inline constexpr std::string_view kBadExeNameMessage = "程序文件名含有无法处理的字符，无法自动升级。";
inline constexpr std::string_view kScriptNotWrittenMessage = "无法写入升级脚本，无法自动升级。请稍后再试。";
inline constexpr std::string_view kUpdateBusyMessage = "另一个正在运行的本程序正在升级，请稍后再试。";
inline constexpr std::string_view kUpdateDirectoryUnwritableMessage = "升级目录无法写入，无法在线升级：\n";

// When the site publishes another version that this build cannot install online: kNewVersionMessage,
// the published version, kOwnVersionMessage, the client's own version, then what to do.
inline constexpr std::string_view kNewVersionMessage = "网站发布了新版本 ";
inline constexpr std::string_view kOwnVersionMessage = "，您目前的版本是 ";
inline constexpr std::string_view kInstallPackageMessage = "。\n本系统上不能在线升级，请安装新版本的软件包。";
inline constexpr std::string_view kNoOnlineUpdateMessage =
    "。\n本程序的这个版本没有发布者证书，不提供在线升级，请从发布者处获取并安装新版本。";

}  // namespace qm
