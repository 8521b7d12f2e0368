/*
 * Turns clicks on the toolbar, the logo and the category menu into an address for the main
 * browser, or into opening a media panel or hyperlink. Two tables drive it: kToolbarActions by
 * button index, and kCategoryPages by group and then item. Both are indexed only after a range
 * check, so a click outside them does nothing.
 */
#include "ui/navigation.h"

#include <array>

#include "ui/category_menu_entries.h"
#include "ui/main_window_names.h"
#include "ui/media_panels.h"

namespace qm {
namespace {

// None comes first and so has the value 0: a row missing from the end of the 13-entry table would
// be value-initialised to it and do nothing.
enum class ToolbarAction { None, Navigate, MusicPanel, TvPanel, WebDirectory };

// path is read for Navigate alone. A row's position is its button index: 9 opens the music panel
// and 12 the web directory, so inserting a row shifts those after it.
struct ToolbarRow {
    ToolbarAction action;
    std::string_view path;
};

// Indexed by toolbar entry; separators do nothing.
inline constexpr std::array<ToolbarRow, 13> kToolbarActions{{
    {ToolbarAction::Navigate, "/Publish1.asp"},         // " 发表文章 "
    {ToolbarAction::None, ""},                          // separator
    {ToolbarAction::Navigate, "/List1.asp?So=5"},       // 家长学堂
    {ToolbarAction::Navigate, "/List1.asp?So=7"},       // 教师之家
    {ToolbarAction::Navigate, "/List1.asp?So=8"},       // 生财有道
    {ToolbarAction::Navigate, "/List1.asp?So=9"},       // 我的故事
    {ToolbarAction::Navigate, "/xiaoshuo/Index1.asp"},  // 文学小说
    {ToolbarAction::None, ""},                          // separator
    {ToolbarAction::Navigate, "/mop"},                  // Vantry社区
    {ToolbarAction::MusicPanel, ""},                    // 网络音乐
    {ToolbarAction::TvPanel, ""},                       // 网络电视
    {ToolbarAction::Navigate, "/Game.htm"},             // 休闲游戏
    {ToolbarAction::WebDirectory, ""},                  // 网址大全
}};

}  // namespace

void navigateMainBrowser(Client& client, std::string_view path) {
    client.runtime.setProperty({mainwin::kWindow, mainwin::kMainBrowser}, Property::Address,
                               client.siteAddress(path));
}

void onToolbarButtonClicked(Client& client, int index) {
    // Negative values must be refused before the cast to size_t, where -1 would become a huge
    // index.
    if (index < 0 || index >= static_cast<int>(kToolbarActions.size())) return;
    const ToolbarRow& row = kToolbarActions[static_cast<std::size_t>(index)];
    switch (row.action) {
        case ToolbarAction::Navigate: navigateMainBrowser(client, row.path); break;
        case ToolbarAction::MusicPanel: openMusicPanel(client); break;
        case ToolbarAction::TvPanel: openTvPanel(client); break;
        case ToolbarAction::WebDirectory:
            // The address sits in the hyperlink control, so this row carries no path and the main
            // browser keeps its page.
            client.runtime.openHyperlink({mainwin::kWindow, mainwin::kWebDirectoryLink});
            break;
        case ToolbarAction::None: break;
    }
}

void onLogoPressed(Client& client) { navigateMainBrowser(client, "/index1.asp"); }

void onFeedbackMenuItem(Client& client) { navigateMainBrowser(client, "/Guestbook1.asp?ID=950"); }

void onCategoryItemClicked(Client& client) {
    const ControlRef menu{mainwin::kWindow, mainwin::kCategoryMenu};
    // The handler receives no index, so the selection is read back from the menu.
    const int group = asInt(client.runtime.getProperty(menu, Property::CurrentGroup));
    const int item = asInt(client.runtime.getProperty(menu, Property::CurrentItem));
    if (group < 0 || group >= static_cast<int>(kCategoryPages.size())) return;
    const auto pages = kCategoryPages[static_cast<std::size_t>(group)];
    // The limit is the size of the chosen group's own list, which is why the group is checked
    // first.
    if (item < 0 || item >= static_cast<int>(pages.size())) return;
    navigateMainBrowser(client, pages[static_cast<std::size_t>(item)]);
}

}  // namespace qm
