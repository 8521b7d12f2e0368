// MainWindow by keyboard alone and as a screen reader sees it, in process, on a real X display:
// the Tab order round the controls (with the panels shown and hidden), the toolbar and the
// roll-up menu under the arrow keys, Enter and Space, and the accessible names, roles, states and
// actions Qt's accessibility bridge hands on. The at-spi side is in tests/e2e/test_accessibility.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "core/settings.h"
#include "platform/qt/runtime/qt_runtime.h"
#include "platform/qt/window/form_window.h"
#include "platform/qt/window/picture_toolbar.h"
#include "platform/qt/window/rollup_menu.h"
#include "tests/support/qt_test_application.h"
#include "tests/support/test_paths.h"
#include "ui/about_window.h"
#include "ui/main_window_form.h"
#include "update/update_window.h"

namespace qm::qt {
namespace {

// Drives a live MainWindow with key events and checks where the focus goes, what the window
// reports and what Qt's accessibility interfaces say about it. The fixture loads a new window for
// each test through its own QtRuntime, whose event sink turns what the controls report into short
// strings. Keys go to whichever widget has the focus, so a test first brings the focus to a stop
// with Tab and only then presses arrows, Enter or Space. The result is read back as a focus name,
// a menu row or the newest recorded string. The accessibility tests query the same live widgets
// and press them through their action interfaces, which must end in the same events.
QM_GUI_TEST_APPLICATION();
using test::waitUntil;

// The length is passed along because a string_view need not end in a null character; the bytes are
// read as UTF-8, which the Chinese control names need.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

class KeyboardAccessGuiTest : public ::testing::Test {
protected:
    // The sink is set before the window is loaded, so nothing the window reports from its first
    // moment on is missed. The ASSERTs here keep a test body from running without a window.
    void SetUp() override {
        runtime_.setEventSink([this](const Event& event) {
            // Source, then the two numbers: a press of toolbar entry 9 is recorded as "_工具条1:9,0",
            // a click on item 5 of menu group 4 as "卷帘式菜单1:4,5".
            events_.push_back(std::string(event.source) + ":" + std::to_string(event.a) + "," + std::to_string(event.b));
            return false;
        });
        form_ = mainWindowForm(loadSettings());
        runtime_.loadStartWindow(form_);
        window_ = runtime_.window("MainWindow");
        ASSERT_NE(window_, nullptr);
        window_->activateWindow();
        // Qt names a focus widget only while one of its windows is active, so without this wait
        // the first keys would go to the window itself instead of a control.
        ASSERT_TRUE(waitUntil([this] { return QApplication::activeWindow() == window_; }));
    }

    // Finds a control at any depth below the window, so those inside the panels are reached too. A
    // control of the right name but another type than T also gives null; the failure is recorded,
    // but the test goes on, so the caller may still get null.
    template <class T = QWidget>
    T* control(std::string_view name) {
        T* found = window_->findChild<T*>(q(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A key pressed and released where the focus is, as the X server would deliver it.
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_;
        // Space is the one key here that carries text, as a real key press would; the other keys
        // these tests send go with an empty text.
        QKeyEvent press(QEvent::KeyPress, code, modifiers, code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        // The focus is read again because the press may have moved it: Tab changes the focus on
        // the press, so its release belongs to the newly focused widget.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window_, &release);
        // Lets work that the key has posted run before the caller looks at the focus or the
        // events.
        QCoreApplication::processEvents();
    }

    // The declared control that holds the focus (a toolbar button counts as the toolbar's, with
    // its caption), or "-" when nothing in the window has it.
    std::string focusedControl() const {
        QWidget* focus = QApplication::focusWidget();
        std::string suffix;
        // Climbs from the focused widget to the first ancestor whose object name is declared in
        // the form. For a toolbar button the caption is noted on the way, then its parent matches,
        // giving "_工具条1/发表文章". With no focus widget the loop does not run and the answer is "-".
        for (QWidget* at = focus; at != nullptr && at != window_; at = at->parentWidget()) {
            // Trimmed because a caption may be padded with blanks, as that of 发表文章 is.
            if (auto* button = qobject_cast<QToolButton*>(at)) suffix = "/" + button->text().trimmed().toStdString();
            for (const ControlDecl& declared : form_.controls)
                if (at->objectName() == q(declared.name)) return std::string(declared.name) + suffix;
        }
        return "-";
    }

    // The stops Tab (or Shift+Tab) goes through, from the focus on, until it comes round to it.
    std::vector<std::string> tabRound(bool forward = true) {
        // The starting stop is the first entry and is not repeated at the end. A full round leaves
        // the focus where it began, so rounds can follow one another without a new focusByTab.
        std::vector<std::string> seen{focusedControl()};
        // The bound ends a round that never gets back to its start, for example when the focus is
        // caught between two other controls; the overlong list then fails the comparison instead
        // of hanging the test.
        for (int i = 0; i < 30; ++i) {
            // Qt delivers Shift+Tab as the key Backtab with the Shift modifier, not as Tab with
            // Shift.
            key(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            const std::string now = focusedControl();
            if (now == seen.front()) break;
            seen.push_back(now);
        }
        return seen;
    }

    // Presses nothing if the focus is already on the stop, and gives up after 30 presses. The stop
    // must be visible, since Tab passes hidden controls by. A failed ASSERT leaves only this
    // helper; the calling test continues.
    void focusByTab(const std::string& stop) {
        for (int i = 0; i < 30 && focusedControl() != stop; ++i) key(Qt::Key_Tab);
        ASSERT_EQ(focusedControl(), stop);
    }

    // Compares only the newest event. If an equal one is already last in the list, this returns at
    // once, so a test that repeats a press has to clear events_ first.
    bool waitForEvent(const std::string& expected) {
        return waitUntil([&] { return !events_.empty() && events_.back() == expected; });
    }

    // The interface belongs to Qt's accessibility cache and goes away with its widget, so a caller
    // must neither delete it nor use it after the window is destroyed.
    QAccessibleInterface* accessible(std::string_view name) {
        return QAccessible::queryAccessibleInterface(control(name));
    }

    // Kept after loading because focusedControl looks up the declared names in it.
    FormDecl form_;
    QtRuntime runtime_;
    FormWindow* window_ = nullptr;
    // Oldest first, in the form "source:a,b"; waitForEvent looks at the last entry.
    std::vector<std::string> events_;
};

TEST_F(KeyboardAccessGuiTest, TabGoesRoundTheShownControlsInReadingOrderAndShiftTabBack) {
    // The browsers have shown no page here, so they hold nothing to stop at; the players never are stops.
    const std::vector<std::string> plain{"图片框2", "_工具条1/发表文章", "卷帘式菜单1"};
    focusByTab("图片框2");
    EXPECT_EQ(tabRound(), plain);
    // Qt sets this attribute on a window when the focus in it was moved by the keyboard.
    EXPECT_TRUE(window_->testAttribute(Qt::WA_KeyboardFocusChange)) << "the focus frame shows after Tab";

    runtime_.setProperty({"MainWindow", "tv分组框"}, Property::Visible, true);
    const std::vector<std::string> withTv{"图片框2", "_工具条1/发表文章", "卷帘式菜单1", "超级链接框2", "标签2", "按钮4", "按钮3"};
    EXPECT_EQ(tabRound(), withTv);
    std::vector<std::string> backwards{withTv.front()};
    // Going backwards starts at the same stop and then takes the rest from the end. The range
    // stops one short of rend() because the first stop is already in the list: with seven stops it
    // adds 按钮3 down to the toolbar, six entries.
    backwards.insert(backwards.end(), withTv.rbegin(), withTv.rend() - 1);
    EXPECT_EQ(tabRound(false), backwards);

    // Only one panel is shown at a time here, so the last list holds the music panel's two buttons
    // and none of the web-TV panel's stops.
    runtime_.setProperty({"MainWindow", "tv分组框"}, Property::Visible, false);
    runtime_.setProperty({"MainWindow", "mp3分组框"}, Property::Visible, true);
    focusByTab("图片框2");
    EXPECT_EQ(tabRound(), (std::vector<std::string>{"图片框2", "_工具条1/发表文章", "卷帘式菜单1", "按钮1", "按钮2"}));
}

TEST_F(KeyboardAccessGuiTest, ToolbarIsOneStopArrowsMoveAndEnterOrSpacePress) {
    focusByTab("_工具条1/发表文章");
    key(Qt::Key_Right);  // over the separator
    EXPECT_EQ(focusedControl(), "_工具条1/家长学堂");
    // End goes to entry 12, the last of the row, and Left then steps through 11 and 10 to 9, the
    // entry the presses below report.
    key(Qt::Key_End);
    EXPECT_EQ(focusedControl(), "_工具条1/网址大全");
    key(Qt::Key_Right);  // the end of the row keeps the focus
    EXPECT_EQ(focusedControl(), "_工具条1/网址大全");
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(focusedControl(), "_工具条1/网络电视");
    key(Qt::Key_Left);
    EXPECT_EQ(focusedControl(), "_工具条1/网络音乐");
    key(Qt::Key_Return);
    // The number reported is the entry's index with the separators at 1 and 7 counted, hence 9 for
    // 网络音乐 although it is the eighth button.
    EXPECT_TRUE(waitForEvent("_工具条1:9,0"));
    // Enter has just left the same string in the list; without clearing it the wait after Space
    // would succeed whether or not Space did anything.
    events_.clear();
    key(Qt::Key_Space);
    EXPECT_TRUE(waitForEvent("_工具条1:9,0"));
    EXPECT_EQ(events_.size(), 1u) << "one press, one click";

    // Only the button the keyboard stands on is a Tab stop; a click takes no focus from anyone.
    auto* toolbar = control<PictureToolbar>("_工具条1");
    for (int i = 0; i < toolbar->entryCount(); ++i) {
        // A separator has no button, so button(i) is null for it and the index is passed over.
        if (QToolButton* button = toolbar->button(i)) {
            EXPECT_EQ(button->focusPolicy(), i == 9 ? Qt::TabFocus : Qt::NoFocus) << i;
        }
    }
    // Tab leaves the whole toolbar in one step, although further buttons lie to the right of the
    // current one.
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), "卷帘式菜单1");
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedControl(), "_工具条1/网络音乐") << "Shift+Tab comes back to the same button";
}

TEST_F(KeyboardAccessGuiTest, RollupMenuRowsByArrowsEnterOpensGroupsAndItemsAsAClickDoes) {
    auto* menu = control<RollupMenu>("卷帘式菜单1");
    focusByTab("卷帘式菜单1");
    using Row = RollupMenu::Row;
    // A row is a pair of group and item, where item -1 means the group's own bar. The keyboard
    // starts on the bar of group 0, which is open, so Down enters its items.
    EXPECT_EQ(menu->keyboardRow(), (Row{0, -1}));
    key(Qt::Key_Down);
    EXPECT_EQ(menu->keyboardRow(), (Row{0, 0}));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitForEvent("卷帘式菜单1:0,0"));

    key(Qt::Key_End);
    // Group 5 is closed, so its bar is the last row. Group 4 is closed as well, which is why Up
    // goes straight from bar 5 to bar 4.
    EXPECT_EQ(menu->keyboardRow(), (Row{5, -1}));
    key(Qt::Key_Up);
    EXPECT_EQ(menu->keyboardRow(), (Row{4, -1}));
    // Emptied so that the check below proves that opening a group reports nothing, rather than
    // seeing the item event from before.
    events_.clear();
    key(Qt::Key_Enter);  // a bar opens its group and reports nothing
    EXPECT_EQ(menu->openGroup(), 4);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(menu->keyboardRow(), (Row{4, -1})) << "the keyboard stays on the bar";
    // From bar 4 the first press reaches item 0, so six presses reach item 5, the last of that
    // group's six.
    for (int i = 0; i < 6; ++i) key(Qt::Key_Down);
    EXPECT_EQ(menu->keyboardRow(), (Row{4, 5}));
    key(Qt::Key_Space);
    EXPECT_TRUE(waitForEvent("卷帘式菜单1:4,5"));
    // The selected item is kept apart from the keyboard row: both are (4,5) after Space, while the
    // arrows below move only the row that keyboardRow gives.
    EXPECT_EQ(std::make_pair(menu->currentGroup(), menu->currentItem()), std::make_pair(4, 5));
    key(Qt::Key_Down);
    EXPECT_EQ(menu->keyboardRow(), (Row{5, -1})) << "after the open group's last item comes the next bar";
    key(Qt::Key_Up);
    // Up has gone back to item (4,5); Left leaves an item for the bar of its own group, not for
    // the item above.
    key(Qt::Key_Left);
    EXPECT_EQ(menu->keyboardRow(), (Row{4, -1}));
    key(Qt::Key_Home);
    EXPECT_EQ(menu->keyboardRow(), (Row{0, -1}));
    key(Qt::Key_Right);  // opens group 0 again, as Enter would
    EXPECT_EQ(menu->openGroup(), 0);
    // Six bars plus the thirteen items of group 0. Group 4 must have closed again, or its six
    // items would make it 25 rows.
    EXPECT_EQ(menu->rows().size(), 6u + 13u);
}

TEST_F(KeyboardAccessGuiTest, PanelButtonsLinksAndTheLogoAnswerEnterAndSpace) {
    // The link, label and buttons pressed below lie in this panel, and while it is hidden Tab does
    // not stop at them.
    runtime_.setProperty({"MainWindow", "tv分组框"}, Property::Visible, true);
    focusByTab("标签2");
    key(Qt::Key_Return);
    EXPECT_TRUE(waitForEvent("标签2:0,0"));
    focusByTab("按钮3");
    key(Qt::Key_Return);
    EXPECT_TRUE(waitForEvent("按钮3:0,0"));
    events_.clear();
    // 按钮3 is the last stop of the round, so one more Tab wraps to the logo.
    focusByTab("图片框2");
    key(Qt::Key_Space);
    EXPECT_TRUE(waitForEvent("图片框2:0,0"));
}

// Shortcuts come from the X server (xdotool), as a user's keys do.
TEST_F(KeyboardAccessGuiTest, MenuGroupsOpenWithTheirAccessKeysAndCaptionsStay) {
    for (const auto& [keys, caption] : {std::pair{"alt+f", "文件"}, std::pair{"alt+h", "帮助"}, std::pair{"F10", "文件"}}) {
        SCOPED_TRACE(keys);
        QMenu* group = window_->menuGroup(caption);
        ASSERT_NE(group, nullptr);
        // execute waits for xdotool and returns its exit code; anything but 0, as when the tool is
        // missing, ends the test here.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromUtf8(keys)}), 0);
        EXPECT_TRUE(waitUntil([group] { return group->isVisible(); }));
        group->hide();
        // The next key goes to whatever window the display gives the keyboard to, so the closed
        // menu must have handed activity back to MainWindow first.
        ASSERT_TRUE(waitUntil([this] { return QApplication::activeWindow() == window_; }));
        EXPECT_EQ(group->title(), q(caption)) << "no access-key letter is added";
    }
}

TEST_F(KeyboardAccessGuiTest, ScreenReadersSeeNamesRolesStatesAndActions) {
    QAccessibleInterface* menu = accessible("卷帘式菜单1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::Tree);
    EXPECT_EQ(menu->text(QAccessible::Name), QStringLiteral("分类"));
    ASSERT_EQ(menu->childCount(), 6);
    int items = 0;
    QStringList groups;
    for (int g = 0; g < menu->childCount(); ++g) {
        QAccessibleInterface* group = menu->child(g);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::MenuItem);
        EXPECT_EQ(group->parent(), menu);
        EXPECT_EQ(menu->indexOfChild(group), g);
        EXPECT_TRUE(group->state().expandable);
        EXPECT_EQ(group->state().expanded, g == 0);
        EXPECT_EQ(group->state().collapsed, g != 0);
        groups << group->text(QAccessible::Name);
        for (int i = 0; i < group->childCount(); ++i) {
            QAccessibleInterface* item = group->child(i);
            EXPECT_EQ(item->parent(), group);
            // Items of closed groups stay in the tree and are only marked invisible, so a reader
            // can still count them and the loop meets them all.
            EXPECT_EQ(item->state().invisible, g != 0) << g << "," << i;
            ++items;
        }
    }
    // 13 + 4 + 2 + 2 + 6 + 8 over the six groups, open or not.
    EXPECT_EQ(items, 35);
    EXPECT_EQ(groups, (QStringList{"天天新闻", "家长学堂", "教师之家", "生财有道", "我的故事", "文学小说"}));
    EXPECT_EQ(menu->child(0)->child(0)->text(QAccessible::Name), QStringLiteral("国内"));
    EXPECT_EQ(menu->child(0)->child(12)->text(QAccessible::Name), QStringLiteral("互联网"));
    EXPECT_EQ(menu->child(5)->child(7)->text(QAccessible::Name), QStringLiteral("中外名著"));
    EXPECT_FALSE(menu->child(0)->child(0)->rect().isEmpty());

    // Pressing a group opens it, as a click; pressing one of its items then selects and reports it.
    menu->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Read without waiting: the states must have changed by the time doAction returns. Opening
    // group 3 also closes group 0.
    EXPECT_TRUE(menu->child(3)->state().expanded);
    EXPECT_TRUE(menu->child(0)->state().collapsed);
    menu->child(3)->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitForEvent("卷帘式菜单1:3,1"));
    EXPECT_TRUE(menu->child(3)->child(1)->state().selected);

    // The row the keyboard moves to is the menu's focused child.
    focusByTab("卷帘式菜单1");
    key(Qt::Key_Up);  // from 理财宝典, the item pressed last
    EXPECT_EQ(menu->focusChild()->text(QAccessible::Name), QStringLiteral("发财秘籍"));
    EXPECT_TRUE(menu->focusChild()->state().focused);

    QAccessibleInterface* toolbar = accessible("_工具条1");
    EXPECT_EQ(toolbar->role(), QAccessible::ToolBar);
    EXPECT_EQ(toolbar->text(QAccessible::Name), QStringLiteral("频道"));
    auto* toolbarWidget = control<PictureToolbar>("_工具条1");
    QAccessibleInterface* publish = QAccessible::queryAccessibleInterface(toolbarWidget->button(0));
    EXPECT_EQ(publish->role(), QAccessible::Button);
    EXPECT_EQ(publish->text(QAccessible::Name), QStringLiteral("发表文章"));
    QAccessibleInterface* music = QAccessible::queryAccessibleInterface(toolbarWidget->button(9));
    EXPECT_EQ(music->text(QAccessible::Description), QStringLiteral("网络音乐"));
    // An empty name matches any child, and the search stays among the toolbar's direct children.
    // QToolButton is not a QFrame, so the first frame found is a separator.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toolbarWidget->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
                  ->role(),
              QAccessible::Separator);

    struct Expected {
        const char* control;
        QAccessible::Role role;
        const char* name;
        bool press;  // offers the press a click makes
    };
    // The panels are still hidden at this point; their controls must have names and roles before
    // they are shown.
    const Expected table[] = {
        {"图片框2", QAccessible::Graphic, "网站标志", true},
        {"动画播放1", QAccessible::Graphic, "广告横幅一", false},
        {"动画播放3", QAccessible::Graphic, "广告横幅二", false},
        {"动画播放2", QAccessible::Graphic, "音乐播放器", false},
        {"超文本浏览框1", QAccessible::Client, "网页", false},
        {"超级链接框2", QAccessible::Link, "手动安装", true},
        {"标签2", QAccessible::Link, "刷新", true},
        {"标签1", QAccessible::StaticText, "第一次会弹出安装界面，请选择“安装”或“手动安装”完成后再点一下“刷新”", false},
        {"按钮2", QAccessible::Button, "退出", true},
        {"mp3分组框", QAccessible::Grouping, "网络音乐", false},
    };
    for (const Expected& row : table) {
        SCOPED_TRACE(row.control);
        QAccessibleInterface* live = accessible(row.control);
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->role(), row.role);
        EXPECT_EQ(live->text(QAccessible::Name), QString::fromUtf8(row.name));
        // Compared for equality, so a control that offers a press it should not have fails just
        // like one that lacks it.
        EXPECT_EQ(live->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()), row.press);
        if (row.role == QAccessible::Graphic && std::string_view(row.control) != "图片框2") {
            EXPECT_EQ(live->childCount(), 0) << "a player's web page is no part of the tree";
        }
    }
    // Only the end of the address is compared, so the part in front of it may differ.
    EXPECT_TRUE(accessible("超级链接框2")->text(QAccessible::Description).endsWith("/webinstall/SynaLiveSetup_IE.exe"));
    EXPECT_EQ(accessible("按钮1")->text(QAccessible::Description), QStringLiteral("隐藏面板，音乐继续播放"));

    // The pressable label and the logo press through the accessible action as by a click.
    runtime_.setProperty({"MainWindow", "tv分组框"}, Property::Visible, true);
    accessible("标签2")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitForEvent("标签2:0,0"));
    accessible("图片框2")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitForEvent("图片框2:0,0"));
}

// A screen reader tells a window from a dialog by its role: MainWindow is a frame, a window loaded
// modally (AboutWindow from the menu) a modal dialog while it is open.
TEST_F(KeyboardAccessGuiTest, MainWindowIsAFrameAndAModalWindowADialog) {
    QAccessibleInterface* main = QAccessible::queryAccessibleInterface(window_);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->role(), QAccessible::Window);
    EXPECT_FALSE(main->state().modal);
    EXPECT_EQ(main->text(QAccessible::Name), QStringLiteral("Quillmere"));

    // Both start with values the checks below reject, so a callback that never fills them in makes
    // the test fail.
    QAccessible::Role aboutRole = QAccessible::NoRole;
    bool aboutModal = false;
    // Has to be queued before the modal load, which does not return while the window is open; the
    // callback runs from the event loop inside that call.
    QTimer::singleShot(0, [&] {
        FormWindow* about = runtime_.window(aboutwin::kWindow);
        ASSERT_NE(about, nullptr);
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(about);
        // Role and state are copied out here because the interface does not outlive the window.
        aboutRole = dialog->role();
        aboutModal = dialog->state().modal;
        // Closing the window is what lets the modal loadWindow below return.
        runtime_.destroyWindow(aboutwin::kWindow);
    });
    runtime_.loadWindow(aboutWindowForm(), true);  // returns once the window is gone
    EXPECT_EQ(aboutRole, QAccessible::Dialog);
    EXPECT_TRUE(aboutModal);
}

// UpdateWindow and AboutWindow as a screen reader sees them: UpdateWindow is not offered on this
// system (an update it cannot carry out is told), so its form is shown here directly.
TEST_F(KeyboardAccessGuiTest, UpdateAndAboutWindowsNameTheirControlsAndTheBarItsValue) {
    runtime_.loadWindow(updateWindowForm(), false);
    FormWindow* update = runtime_.window(updatewin::kWindow);
    ASSERT_NE(update, nullptr);
    // Takes the window as an argument because control() and accessible() search only MainWindow.
    auto named = [](FormWindow* window, std::string_view name) {
        QWidget* widget = window->findChild<QWidget*>(q(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    };
    QAccessibleInterface* label = named(update, updatewin::kLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name).trimmed(), QStringLiteral("检测到最新版本"));
    QAccessibleInterface* bar = named(update, updatewin::kProgressBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("下载进度"));
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 0);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
    runtime_.setProperty({updatewin::kWindow, updatewin::kProgressBar}, Property::Position, 12);
    // The same interface is asked again, so it has to read the bar's present position and not one
    // remembered from the first query.
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 12);
    for (const auto& [name, caption] : {std::pair{updatewin::kUpgradeButton, "升级"}, std::pair{updatewin::kCancelButton, "取消"}}) {
        QAccessibleInterface* button = named(update, name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(caption));
    }
    // Ends the use of update, label and bar, which all belong to this window.
    runtime_.destroyWindow(updatewin::kWindow);

    runtime_.loadWindow(aboutWindowForm(), false);
    FormWindow* about = runtime_.window(aboutwin::kWindow);
    ASSERT_NE(about, nullptr);
    QAccessibleInterface* logo = named(about, aboutwin::kLogo);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->role(), QAccessible::Graphic);
    EXPECT_EQ(logo->text(QAccessible::Name), QStringLiteral("网站标志"));
    for (std::string_view name : {aboutwin::kVersionCaption, aboutwin::kCopyright}) {
        QAccessibleInterface* text = named(about, name);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->role(), QAccessible::StaticText);
        EXPECT_FALSE(text->text(QAccessible::Name).isEmpty()) << name;
    }
    runtime_.destroyWindow(aboutwin::kWindow);
}

}  // namespace
}  // namespace qm::qt
