/*
 * Describes the main window as one FormDecl: its menu, its controls with their parents and places,
 * and the settings of the Flash players. The tables before the function have static lifetime,
 * which matters because the form holds the addresses of the player settings and is used after the
 * function has returned. The main browser, the music panel and the web-TV panel share one
 * rectangle; both panels start hidden, so the browser is what shows at first.
 */
#include "ui/main_window_form.h"

#include <array>

#include "core/client_version.h"
#include "ui/category_menu_entries.h"
#include "ui/channel_toolbar_entries.h"
#include "ui/main_window_names.h"

namespace qm {
namespace {

using namespace mainwin;

// The list is flat: a group is followed by its own entries, up to the next group. 文件 has one, 帮助
// three and the tray group four, counting the separator, so an entry inserted on the wrong side of
// a group line ends up in another menu. Adjust the size of the array with the list, since a size
// that is too large would add an empty entry at the end.
inline constexpr std::array<MenuEntry, 11> kMenu{{
    // Alt+F and Alt+H open the two groups; their captions stay as they are.
    {MenuEntryKind::Group, "文件", true, 'F'},
    {MenuEntryKind::Item, kMenuExitProgram},
    {MenuEntryKind::Group, "帮助", true, 'H'},
    {MenuEntryKind::Item, kMenuOnlineUpdate},
    {MenuEntryKind::Item, kMenuFeedback},
    {MenuEntryKind::Item, kMenuAboutUs},
    {MenuEntryKind::Group, kTrayMenuGroup, false},  // the tray pop-up, never in the menu bar
    {MenuEntryKind::Item, kTrayMenuRestore},
    {MenuEntryKind::Separator, ""},
    {MenuEntryKind::Item, kTrayMenuAbout},
    {MenuEntryKind::Item, kTrayMenuExit},
}};

// The music player: shown at the movie's own size, networking allowed, no full screen.
inline constexpr FlashSettings kMusicPlayerSettings{
    .wmode = "Window", .quality = "High", .scale = "NoScale", .play = true, .loop = true,
    .allowNetworking = "all", .allowFullScreen = "false"};

// The banners carry no stored settings, the player's defaults, but for the right-click menu:
// playing, pausing or restarting a banner serves no one.
inline constexpr FlashSettings kBannerSettings{.menu = false};

// Makes the refresh label look like a link. It is a plain Label that gets its behaviour from
// pressable and handCursor.
inline constexpr Rgb kBlue{0, 0, 255};

}  // namespace

// Only builds the description; the window itself is created elsewhere from the returned value. The
// settings supply two addresses, the TV installer's host and the web directory, and both are read
// at the time of the call. Two hidden controls at the end of the list are there for what they
// carry: the About window reads its version from the caption of kVersionLabel, so that label can't
// be dropped as unused.
FormDecl mainWindowForm(const Settings& settings) {
    using K = ControlKind;
    // A child's geometry counts from its parent's corner: the main browser, at y 66 in an area at
    // y 70, covers 136 to 520 in the window and stays clear of the status bar at 526. The three
    // equal rectangles {153, 66, 620, 384} have to change together. In the TV panel, the link at x
    // 263 and the refresh label at 425 lie on top of the instruction label, which spans 20 to 484,
    // so a new caption there means placing both again.
    return FormDecl{
        .name = kWindow,
        .title = "Quillmere",
        .outerWidth = 800,
        .outerHeight = 600,
        .left = 0,
        .top = 0,
        .border = Border::Fixed,
        .icon = "quillmere.ico",
        .visibleWhenLoaded = true,
        .controls =
            {
                {.name = kBannerStrip, .kind = K::GroupBox, .geometry = {7, -5, 780, 80}, .accessibleName = "横幅"},
                {.name = kLogo, .kind = K::PictureBox, .parent = kBannerStrip, .geometry = {8, 11, 128, 64},
                 .image = "logo.jpg", .accessibleName = "网站标志", .accessibleDescription = "回到首页",
                 .pressable = true},
                {.name = kWideBanner, .kind = K::FlashPlayer, .parent = kBannerStrip,
                 .geometry = {145, 11, 500, 64}, .flash = &kBannerSettings, .accessibleName = "广告横幅一"},
                {.name = kSmallBanner, .kind = K::FlashPlayer, .parent = kBannerStrip,
                 .geometry = {653, 11, 120, 64}, .flash = &kBannerSettings, .accessibleName = "广告横幅二"},
                {.name = kNavigationArea, .kind = K::GroupBox, .geometry = {7, 70, 780, 482}, .accessibleName = "导航区"},
                {.name = kToolbar, .kind = K::Toolbar, .parent = kNavigationArea, .geometry = {14, 11, 763, 52},
                 .image = "toolbar.png", .toolbarEntries = kChannelToolbarEntries, .accessibleName = "频道"},
                {.name = kCategoryMenu, .kind = K::RollupMenu, .parent = kNavigationArea,
                 .geometry = {8, 66, 137, 384}, .font = &kCategoryMenuFont, .rollupGroups = kCategoryGroups,
                 .accessibleName = "分类"},
                {.name = kMainBrowser, .kind = K::Browser, .parent = kNavigationArea,
                 .geometry = {153, 66, 620, 384}, .accessibleName = "网页"},
                // The music panel, exactly over the main browser.
                {.name = kMusicPanel, .kind = K::GroupBox, .parent = kNavigationArea,
                 .geometry = {153, 66, 620, 384}, .visible = false, .accessibleName = "网络音乐"},
                {.name = kMusicPlayer, .kind = K::FlashPlayer, .parent = kMusicPanel, .geometry = {6, 11, 608, 368},
                 .flash = &kMusicPlayerSettings, .accessibleName = "音乐播放器"},
                {.name = kMusicHideButton, .kind = K::Button, .parent = kMusicPanel, .geometry = {490, 351, 56, 24},
                 .caption = "隐藏", .accessibleDescription = "隐藏面板，音乐继续播放"},
                {.name = kMusicExitButton, .kind = K::Button, .parent = kMusicPanel, .geometry = {554, 351, 56, 24},
                 .caption = "退出", .accessibleDescription = "停止音乐，关闭面板"},
                {.name = kMusicBrowser, .kind = K::Browser, .parent = kMusicPanel, .geometry = {297, 349, 26, 27},
                 .visible = false, .accessibleName = "音乐网页"},
                // The web-TV panel, exactly over the main browser and above the music panel.
                {.name = kTvPanel, .kind = K::GroupBox, .parent = kNavigationArea, .geometry = {153, 66, 620, 384},
                 .visible = false, .accessibleName = "网络电视"},
                {.name = kTvBrowser, .kind = K::Browser, .parent = kTvPanel, .geometry = {6, 16, 608, 330},
                 .accessibleName = "网络电视网页"},
                // One sentence: the link and the refresh label fill its two runs of blanks.
                {.name = kTvInstruction, .kind = K::Label, .parent = kTvPanel, .geometry = {20, 353, 464, 24},
                 .caption = "第一次会弹出安装界面，请选择“安装”或“         ”完成后再点一下“      ”",
                 // Read as the sentence the link and the refresh label complete on the screen.
                 .accessibleName = "第一次会弹出安装界面，请选择“安装”或“手动安装”完成后再点一下“刷新”"},
                {.name = kTvInstallLink, .kind = K::Hyperlink, .parent = kTvPanel, .geometry = {263, 357, 48, 16},
                 .caption = "手动安装",
                 .address = settings.tvVendorDownloadHost + "/webinstall/SynaLiveSetup_IE.exe"},
                {.name = kTvRefreshLabel, .kind = K::Label, .parent = kTvPanel, .geometry = {425, 357, 32, 16},
                 .caption = "刷 新", .textColor = kBlue, .handCursor = true, .accessibleName = "刷新",
                 .accessibleDescription = "重新载入网络电视", .pressable = true},
                {.name = kTvHideButton, .kind = K::Button, .parent = kTvPanel, .geometry = {493, 354, 56, 24},
                 .caption = "隐藏", .accessibleDescription = "隐藏面板，电视继续播放"},
                {.name = kTvExitButton, .kind = K::Button, .parent = kTvPanel, .geometry = {557, 354, 56, 24},
                 .caption = "退出", .accessibleDescription = "停止电视，关闭面板"},
                {.name = kVersionLabel, .kind = K::Label, .geometry = {64, 24, 24, 20}, .visible = false,
                 .caption = kClientVersion},
                {.name = kWebDirectoryLink, .kind = K::Hyperlink, .geometry = {96, 24, 16, 16}, .visible = false,
                 .address = settings.webDirectoryUrl},
                {.name = kStatusBar, .kind = K::StatusBar, .geometry = {0, 526, 794, 20}, .accessibleName = "状态栏"},
            },
        .menu = kMenu,
    };
}

}  // namespace qm
