/*
 * Checks which page of the site each toolbar button, category item, the logo and the guestbook
 * menu entry open in the main browser. Events are raised on the fake runtime and the resulting
 * property writes compared with tables of paths, which site() turns into full addresses. Positions
 * that stand for no page, such as separators and numbers outside the tables, must leave the
 * browser alone. Further tests hold the declared captions and the page table to the same shape,
 * since they are matched by position.
 */
#include <algorithm>

#include "tests/unit/client_fixture.h"
#include "ui/category_menu_entries.h"
#include "ui/channel_toolbar_entries.h"
#include "ui/navigation.h"

namespace qm::test {
namespace {

using namespace mainwin;

class NavigationTest : public ClientTest {};

TEST_F(NavigationTest, EveryToolbarIndexDoesItsOneAction) {
    struct Row {
        // Position in the toolbar from 0, separators included. The last rows lie outside the range
        // on both sides.
        int index;
        std::string_view navigatesTo;  // empty: the main browser is not written
        std::string_view otherCall;    // a call that must happen instead, or empty
    };
    const Row rows[] = {
        {0, "/Publish1.asp", ""},
        {1, "", ""},
        {2, "/List1.asp?So=5", ""},
        {3, "/List1.asp?So=7", ""},
        {4, "/List1.asp?So=8", ""},
        {5, "/List1.asp?So=9", ""},
        {6, "/xiaoshuo/Index1.asp", ""},
        {7, "", ""},
        {8, "/mop", ""},
        {9, "", "setProperty MainWindow/mp3分组框 Visible=true"},
        {10, "", "setProperty MainWindow/tv分组框 Visible=true"},
        {11, "/Game.htm", ""},
        {12, "", "openHyperlink MainWindow/超级链接框1"},
        {-1, "", ""},
        {13, "", ""},
        {1000, "", ""},
    };
    for (const Row& row : rows) {
        runtime.calls.clear();
        // Removes the address the previous row left, so the one read below can only come from this
        // click.
        runtime.properties.erase(FakeRuntime::key({kWindow, kMainBrowser}, Property::Address));
        runtime.raise(Event{kWindow, kToolbar, EventKind::ToolbarClicked, row.index});
        SCOPED_TRACE("index " + std::to_string(row.index));
        // The blank at the end closes the control's name, so a control whose longer name begins
        // the same way is not counted.
        const auto mainWrites = runtime.callsStartingWith("setProperty MainWindow/超文本浏览框1 ");
        if (row.navigatesTo.empty()) {
            EXPECT_TRUE(mainWrites.empty());
        } else {
            // Exactly one write: a second would make the browser load twice.
            ASSERT_EQ(mainWrites.size(), 1u);
            EXPECT_EQ(address(kMainBrowser), site(row.navigatesTo));
        }
        // Stricter than looking at the main browser: separators 1 and 7 and the indices -1, 13 and
        // 1000 may cause no runtime call of any kind.
        if (row.otherCall.empty() && row.navigatesTo.empty()) {
            EXPECT_TRUE(runtime.calls.empty());
        }
        if (!row.otherCall.empty()) {
            // Only looks for the call among the others, because opening a panel makes several
            // writes.
            EXPECT_NE(std::find(runtime.calls.begin(), runtime.calls.end(), row.otherCall), runtime.calls.end());
        }
    }
}

TEST_F(NavigationTest, ToolbarDeclaresThirteenEntriesWithTwoSeparators) {
    // Stops here on a wrong size, since the checks below index up to entry 12.
    ASSERT_EQ(kChannelToolbarEntries.size(), 13u);
    EXPECT_TRUE(kChannelToolbarEntries[1].separator);
    EXPECT_TRUE(kChannelToolbarEntries[7].separator);
    EXPECT_EQ(kChannelToolbarEntries[0].caption, " 发表文章 ");
    EXPECT_EQ(kChannelToolbarEntries[0].tip, "");
    EXPECT_EQ(kChannelToolbarEntries[8].caption, "Vantry社区");
    EXPECT_EQ(kChannelToolbarEntries[12].imageIndex, 33);
}

TEST_F(NavigationTest, LogoAndGuestbookOpenTheirPages) {
    runtime.raise(Event{kWindow, kLogo, EventKind::MousePressed, 10, 10, 0});
    // Paths are compared letter by letter, so /Index1.asp would fail here.
    EXPECT_EQ(address(kMainBrowser), site("/index1.asp"));  // lower-case i, unlike the home page
    runtime.raise(Event{kWindow, kMenuFeedback, EventKind::MenuSelected});
    EXPECT_EQ(address(kMainBrowser), site("/Guestbook1.asp?ID=950"));
}

TEST_F(NavigationTest, EveryCategoryItemOpensItsPage) {
    struct Row {
        int group, item;
        std::string_view path;
    };
    // Groups and items both count from 0. The groups have 13, 4, 2, 2, 6 and 8 items.
    const Row rows[] = {
        {0, 0, "/xinwen1.htm"}, {0, 1, "/xinwen2.htm"}, {0, 2, "/xinwen3.htm"}, {0, 3, "/xinwen4.htm"},
        {0, 4, "/xinwen5.htm"}, {0, 5, "/xinwen6.htm"}, {0, 6, "/xinwen7.htm"}, {0, 7, "/xinwen8.htm"},
        {0, 8, "/xinwen9.htm"}, {0, 9, "/xinwen10.htm"}, {0, 10, "/xinwen11.htm"}, {0, 11, "/xinwen12.htm"},
        {0, 12, "/xinwen13.htm"},
        {1, 0, "/List1.asp?So=5&AS=7"}, {1, 1, "/List1.asp?So=5&AS=8"}, {1, 2, "/List1.asp?So=5&AS=28"},
        {1, 3, "/List1.asp?So=5&AS=29"},
        {2, 0, "/List1.asp?So=7&AS=12"}, {2, 1, "/List1.asp?So=7&AS=13"},
        {3, 0, "/List1.asp?So=8&AS=14"}, {3, 1, "/List1.asp?So=8&AS=15"},
        {4, 0, "/List1.asp?So=9&AS=22"}, {4, 1, "/List1.asp?So=9&AS=23"}, {4, 2, "/List1.asp?So=9&AS=24"},
        {4, 3, "/List1.asp?So=9&AS=25"}, {4, 4, "/List1.asp?So=9&AS=26"}, {4, 5, "/List1.asp?So=9&AS=27"},
        {5, 0, "/xiaoshuo/class1.asp?classid=1"}, {5, 1, "/xiaoshuo/class1.asp?classid=2"},
        {5, 2, "/xiaoshuo/class1.asp?classid=3"}, {5, 3, "/xiaoshuo/class1.asp?classid=4"},
        {5, 4, "/xiaoshuo/class1.asp?classid=5"}, {5, 5, "/xiaoshuo/class1.asp?classid=6"},
        {5, 6, "/xiaoshuo/class1.asp?classid=7"}, {5, 7, "/xiaoshuo/class1.asp?classid=8"},
    };
    // 13 + 4 + 2 + 2 + 6 + 8 = 35, so a row dropped from the table is noticed.
    ASSERT_EQ(std::size(rows), 35u);
    for (const Row& row : rows) {
        // The choice is given twice, as the menu's current group and item and as the numbers in
        // the event, and the two agree as they would after a click.
        runtime.properties[FakeRuntime::key({kWindow, kCategoryMenu}, Property::CurrentGroup)] = row.group;
        runtime.properties[FakeRuntime::key({kWindow, kCategoryMenu}, Property::CurrentItem)] = row.item;
        runtime.calls.clear();
        runtime.raise(Event{kWindow, kCategoryMenu, EventKind::ItemClicked, row.group, row.item});
        // Compares the complete list of writes, so an item that also changed something else would
        // fail.
        EXPECT_EQ(writes(), std::vector<std::string>{"setProperty MainWindow/超文本浏览框1 Address=" + site(row.path)})
            << row.group << "/" << row.item;
    }
}

TEST_F(NavigationTest, MenuPairsWithoutARowDoNothing) {
    // Mostly the first number past an end: group 0 has items 0 to 12, so 13 has no row, and the
    // groups stop at 5, so {6, 0} has none either. Negative numbers must be caught before they are
    // used as an index.
    const std::pair<int, int> pairs[] = {{0, -1}, {0, 13}, {1, 4}, {2, 2}, {3, 2}, {4, 6}, {5, 8}, {6, 0}, {-1, 0}, {99, 99}};
    for (auto [group, item] : pairs) {
        runtime.properties[FakeRuntime::key({kWindow, kCategoryMenu}, Property::CurrentGroup)] = group;
        runtime.properties[FakeRuntime::key({kWindow, kCategoryMenu}, Property::CurrentItem)] = item;
        runtime.calls.clear();
        // The event carries no numbers here; the pair is set only as the menu's current group and
        // item.
        runtime.raise(Event{kWindow, kCategoryMenu, EventKind::ItemClicked});
        EXPECT_TRUE(writes().empty()) << group << "/" << item;
    }
}

TEST_F(NavigationTest, TheFormsCategoryCaptionsMatchThePageTable) {
    // Equal group counts are required first, because the loop uses the same index in both tables.
    ASSERT_EQ(kCategoryGroups.size(), kCategoryPages.size());
    for (std::size_t g = 0; g < kCategoryGroups.size(); ++g)
        EXPECT_EQ(kCategoryGroups[g].items.size(), kCategoryPages[g].size()) << "group " << g;
    // Spot checks of the first and last item of group 0. Equal sizes alone would not notice
    // captions that had moved against their pages.
    EXPECT_EQ(kCategoryGroups[0].items[0].caption, "国  内");
    EXPECT_EQ(kCategoryGroups[0].items[0].secondText, "国内");
    EXPECT_EQ(kCategoryGroups[0].items[12].caption, "互联网");
}

// Index 9 opens the music panel and 11 loads /Game.htm in the main browser; the second click must
// not hide the panel.
TEST_F(NavigationTest, NavigationUnderAShownPanelLeavesThePanelShown) {
    runtime.raise(Event{kWindow, kToolbar, EventKind::ToolbarClicked, 9});
    runtime.raise(Event{kWindow, kToolbar, EventKind::ToolbarClicked, 11});
    EXPECT_TRUE(visible(kMusicPanel));
    EXPECT_EQ(address(kMainBrowser), site("/Game.htm"));
}

}  // namespace
}  // namespace qm::test
