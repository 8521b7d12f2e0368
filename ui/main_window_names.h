/*
 * Holds the identifiers that the window's handlers pass to the runtime. A control is addressed by
 * kWindow paired with one of these names, a menu entry by its caption. They are lookup keys, so
 * translating or tidying one changes which control the handlers reach.
 */
#pragma once
// Names of MainWindow and of the controls and menu entries the handlers address.
#include <string_view>

namespace qm::mainwin {

// Also used without a control name: the tray calls and destroyWindow take the window name alone.
inline constexpr std::string_view kWindow = "MainWindow";

inline constexpr std::string_view kBannerStrip = "分组框1";
inline constexpr std::string_view kLogo = "图片框2";
inline constexpr std::string_view kWideBanner = "动画播放1";
inline constexpr std::string_view kSmallBanner = "动画播放3";
inline constexpr std::string_view kNavigationArea = "分组框2";
// The leading underscore belongs to the name.
inline constexpr std::string_view kToolbar = "_工具条1";
inline constexpr std::string_view kCategoryMenu = "卷帘式菜单1";
inline constexpr std::string_view kMainBrowser = "超文本浏览框1";
inline constexpr std::string_view kMusicPanel = "mp3分组框";
inline constexpr std::string_view kMusicPlayer = "动画播放2";
inline constexpr std::string_view kMusicHideButton = "按钮1";
inline constexpr std::string_view kMusicExitButton = "按钮2";
inline constexpr std::string_view kMusicBrowser = "超文本浏览框2";
inline constexpr std::string_view kTvPanel = "tv分组框";
inline constexpr std::string_view kTvBrowser = "超文本浏览框3";
inline constexpr std::string_view kTvInstruction = "标签1";
inline constexpr std::string_view kTvInstallLink = "超级链接框2";
inline constexpr std::string_view kTvRefreshLabel = "标签2";
// The numbering runs opposite to the music panel: hide is 按钮4 and exit 按钮3 here, against 按钮1 and
// 按钮2 there.
inline constexpr std::string_view kTvHideButton = "按钮4";
inline constexpr std::string_view kTvExitButton = "按钮3";
inline constexpr std::string_view kVersionLabel = "版本号";
inline constexpr std::string_view kWebDirectoryLink = "超级链接框1";
inline constexpr std::string_view kStatusBar = "状态条1";

// Menu item captions (menu events name their item by its caption).
inline constexpr std::string_view kMenuExitProgram = "退出程序";
inline constexpr std::string_view kMenuOnlineUpdate = "在线升级";
inline constexpr std::string_view kMenuFeedback = "留言反馈";
inline constexpr std::string_view kMenuAboutUs = "关于我们";
// Names the group that popupTrayMenu opens, not an entry to click.
inline constexpr std::string_view kTrayMenuGroup = "托盘菜单";
inline constexpr std::string_view kTrayMenuRestore = "Vantry";
inline constexpr std::string_view kTrayMenuAbout = "关于";
// Must stay distinct from kMenuExitProgram (退出 against 退出程序), as the caption is what tells the
// entries apart.
inline constexpr std::string_view kTrayMenuExit = "退出";

}  // namespace qm::mainwin
