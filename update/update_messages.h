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
// Followed by the installer's path and kInstallerKeptMessageEnd.
inline constexpr std::string_view kInstallerKeptMessage = "新版本的安装程序已下载，数字签名验证无误，保存在：\n";
inline constexpr std::string_view kInstallerKeptMessageEnd =
    "\n它是 Windows 程序，本程序不会用它替换自己；请在 Windows 上运行它。";
inline constexpr std::string_view kInstallerNotKeptMessage = "无法保存已下载的安装程序，请稍后再试。";

}  // namespace qm
