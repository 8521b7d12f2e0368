// MainWindow as the Qt runtime builds it from its declared form, on a real X display: every
// control's parent, geometry and initial visibility, the menus, the fixed 800 x 600 frame, the
// stacking of the panels over the main browser, the web-TV sentence's line-up, and a screenshot
// (main_window.png and main_window_tv_panel.png in the build directory) to look at.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QThread>
#include <QToolButton>
#include <QWindow>

#include "core/client_version.h"
#include "core/settings.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/runtime/qt_runtime.h"
#include "platform/qt/window/form_window.h"
#include "platform/qt/window/hyperlink_label.h"
#include "platform/qt/window/picture_toolbar.h"
#include "platform/qt/window/rollup_menu.h"
#include "platform/qt/window/ui_fonts.h"
#include "tests/support/qt_test_application.h"
#include "tests/support/test_paths.h"
#include "ui/main_window_form.h"

namespace qm::qt {
namespace {

// Builds MainWindow through a QtRuntime and compares the live widgets with the form they came
// from, with tables written out by hand and with pixel positions worked out from the font. The
// fixture loads a new window for each of its tests and waits until it is on the screen; tests then
// read widgets directly and show or hide panels through the runtime's properties. The theme test
// stands outside the fixture, because it must set the application palette before a window exists,
// and it builds the window twice to compare the pictures.
QM_GUI_TEST_APPLICATION();
using test::waitUntil;

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

class MainWindowGuiTest : public ::testing::Test {
protected:
    // Ready here means exposed on the display, not active: these tests send no keys, but they do
    // grab pictures.
    void SetUp() override {
        form_ = mainWindowForm(loadSettings());
        runtime_.loadStartWindow(form_);
        window_ = runtime_.window("MainWindow");
        ASSERT_NE(window_, nullptr);
        // windowHandle() is null until the native window has been created, so it is tested before
        // it is used.
        ASSERT_TRUE(waitUntil([this] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
    }

    // With a T narrower than QWidget the lookup also checks the type, and a control of another
    // class comes back as null. The failure is only recorded, so callers that go on to use the
    // pointer assert on it themselves.
    template <class T = QWidget>
    T* control(const char* name) {
        T* found = window_->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The declaration the window was built from, kept so that the live controls can be compared
    // with it.
    FormDecl form_;
    QtRuntime runtime_;
    FormWindow* window_ = nullptr;
};

// Compares the window with the form, so a mistake in the form itself passes here; the table in the
// next test is there to catch that.
TEST_F(MainWindowGuiTest, EveryDeclaredControlIsLiveWhereTheFormPutsIt) {
    ASSERT_EQ(form_.controls.size(), 23u);
    for (const ControlDecl& declared : form_.controls) {
        SCOPED_TRACE(std::string(declared.name));
        QWidget* live = window_->findChild<QWidget*>(q(declared.name));
        ASSERT_NE(live, nullptr);
        // A control declared without a parent sits directly in the client area, below the menu
        // bar.
        const QString parent = declared.parent.empty() ? QStringLiteral("clientArea") : q(declared.parent);
        EXPECT_EQ(live->parentWidget()->objectName(), parent);
        const Rect& g = declared.geometry;
        // Both rectangles are relative to the parent, so a control in a panel is not shifted by
        // the panel's own position.
        EXPECT_EQ(live->geometry(), QRect(g.left, g.top, g.width, g.height));
        // isHidden tells the control's own setting. isVisible would be false for everything inside
        // a hidden panel, such as 动画播放2, which is declared visible in the hidden mp3分组框.
        EXPECT_EQ(!live->isHidden(), declared.visible);
    }
}

TEST_F(MainWindowGuiTest, ImportantControlsMatchTheLayoutTable) {
    struct Row {
        const char* name;
        const char* className;
        const char* parent;
        QRect geometry;
        bool visible;
    };
    // Written out by hand and independent of the form, so a value changed in the form by mistake
    // shows up here. A change of layout that is meant has to be made in both places.
    const Row table[] = {
        {"分组框1", "QGroupBox", "clientArea", {7, -5, 780, 80}, true},
        {"图片框2", "qm::qt::PressLabel", "分组框1", {8, 11, 128, 64}, true},
        {"动画播放1", "qm::qt::FlashPlayerView", "分组框1", {145, 11, 500, 64}, true},
        {"动画播放3", "qm::qt::FlashPlayerView", "分组框1", {653, 11, 120, 64}, true},
        {"分组框2", "QGroupBox", "clientArea", {7, 70, 780, 482}, true},
        {"_工具条1", "qm::qt::PictureToolbar", "分组框2", {14, 11, 763, 52}, true},
        {"卷帘式菜单1", "qm::qt::RollupMenu", "分组框2", {8, 66, 137, 384}, true},
        {"超文本浏览框1", "qm::qt::BrowserView", "分组框2", {153, 66, 620, 384}, true},
        {"mp3分组框", "QGroupBox", "分组框2", {153, 66, 620, 384}, false},
        {"动画播放2", "qm::qt::FlashPlayerView", "mp3分组框", {6, 11, 608, 368}, true},
        {"超文本浏览框2", "qm::qt::BrowserView", "mp3分组框", {297, 349, 26, 27}, false},
        {"tv分组框", "QGroupBox", "分组框2", {153, 66, 620, 384}, false},
        {"超文本浏览框3", "qm::qt::BrowserView", "tv分组框", {6, 16, 608, 330}, true},
        {"标签1", "qm::qt::PressLabel", "tv分组框", {20, 353, 464, 24}, true},
        {"超级链接框2", "qm::qt::HyperlinkLabel", "tv分组框", {263, 357, 48, 16}, true},
        {"标签2", "qm::qt::PressLabel", "tv分组框", {425, 357, 32, 16}, true},
        {"版本号", "qm::qt::PressLabel", "clientArea", {64, 24, 24, 20}, false},
        {"超级链接框1", "qm::qt::HyperlinkLabel", "clientArea", {96, 24, 16, 16}, false},
        {"状态条1", "QStatusBar", "clientArea", {0, 526, 794, 20}, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        QWidget* live = control(row.name);
        ASSERT_NE(live, nullptr);
        // inherits also accepts a subclass of the named class; the message prints the actual class
        // when the check fails.
        EXPECT_TRUE(live->inherits(row.className)) << live->metaObject()->className();
        EXPECT_EQ(live->parentWidget()->objectName(), QString::fromUtf8(row.parent));
        EXPECT_EQ(live->geometry(), row.geometry);
        EXPECT_EQ(!live->isHidden(), row.visible);
        // Only the refresh label shows the hand; every control, links included, uses the
        // window's default font, not underlined.
        if (std::string_view(row.name) != "标签2") {
            EXPECT_EQ(live->cursor().shape(), Qt::ArrowCursor);
        }
        // Compared with the window's own font, so a control that sets a font for itself fails even
        // if it looks alike.
        EXPECT_EQ(live->font(), window_->font());
        EXPECT_FALSE(live->font().underline());
    }
    EXPECT_EQ(runtime_.getProperty({"MainWindow", "版本号"}, Property::Caption), PropertyValue(std::string(qm::kClientVersion)));
    EXPECT_EQ(control<QLabel>("标签2")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(control("标签2")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(control("标签1")->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowGuiTest, FixedFrameOf800By600WithExactlyTwoMenus) {
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Quillmere"));
    // No window manager on this display: the frame is the window itself.
    EXPECT_EQ(window_->frameGeometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(window_->minimumSize(), QSize(800, 600));
    EXPECT_EQ(window_->maximumSize(), QSize(800, 600));  // a border that cannot be dragged
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The declared controls fit into the client area below the menu bar (the status bar ends at 546).
    EXPECT_GE(window_->clientArea()->height(), 546);

    QStringList shown;
    for (QAction* group : window_->menuBar()->actions()) shown << group->text();
    // The bar shows two groups only; 托盘菜单, checked below, is found by menuGroup but must not
    // appear here.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("文件"), QStringLiteral("帮助")}));
    // Lists a menu's entries in order and writes a separator as "-", so that its position is
    // checked together with the captions.
    auto captions = [](QMenu* menu) {
        QStringList texts;
        for (QAction* item : menu->actions()) texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    };
    EXPECT_EQ(captions(window_->menuGroup("文件")), (QStringList{QStringLiteral("退出程序")}));
    EXPECT_EQ(captions(window_->menuGroup("帮助")),
              (QStringList{QStringLiteral("在线升级"), QStringLiteral("留言反馈"), QStringLiteral("关于我们")}));
    EXPECT_EQ(captions(window_->menuGroup("托盘菜单")),
              (QStringList{QStringLiteral("Vantry"), QStringLiteral("-"), QStringLiteral("关于"), QStringLiteral("退出")}));
    // Goes through the groups of the menu bar only; the tray menu's entries are not looked at.
    for (QAction* group : window_->menuBar()->actions())
        for (QAction* item : group->menu()->actions()) EXPECT_TRUE(item->shortcut().isEmpty());
}

TEST_F(MainWindowGuiTest, PanelsLieAboveTheMainBrowserTvPanelOnTop) {
    QWidget* area = control("分组框2");
    QWidget* browser = control("超文本浏览框1");
    QWidget* music = control("mp3分组框");
    QWidget* tv = control("tv分组框");
    ASSERT_TRUE(area && browser && music && tv);
    // geometry() is relative to 分组框2, which is also what childAt expects. For the browser at
    // 153,66 with 620 x 384 the point is 462,257, and both panels have the same rectangle, so it
    // lies inside all three.
    const QPoint middle = browser->geometry().center();
    auto topmostAt = [&] {
        // childAt passes over hidden widgets and returns the deepest one at the point, perhaps a
        // player inside a panel, so the loop climbs to the direct child of the area, which is the
        // browser or a panel.
        QWidget* hit = area->childAt(middle);
        while (hit != nullptr && hit->parentWidget() != area) hit = hit->parentWidget();
        return hit;
    };
    EXPECT_EQ(topmostAt(), browser);
    runtime_.setProperty({"MainWindow", "mp3分组框"}, Property::Visible, true);
    EXPECT_EQ(topmostAt(), music);
    // The music panel is still visible here, so this shows that the web-TV panel wins when both
    // are open.
    runtime_.setProperty({"MainWindow", "tv分组框"}, Property::Visible, true);
    EXPECT_EQ(topmostAt(), tv);
    runtime_.setProperty({"MainWindow", "tv分组框"}, Property::Visible, false);
    runtime_.setProperty({"MainWindow", "mp3分组框"}, Property::Visible, false);
    EXPECT_EQ(topmostAt(), browser);
}

TEST_F(MainWindowGuiTest, WebTvSentenceLinesUpWithItsLinkAndRefreshLabel) {
    auto* sentence = control<QLabel>("标签1");
    auto* link = control<QLabel>("超级链接框2");
    auto* refresh = control<QLabel>("标签2");
    ASSERT_TRUE(sentence && link && refresh);
    // QFontInfo names the font actually in use, while font() gives only what was asked for. The
    // pixel numbers below hold for these families, so a substituted font is reported here first.
    EXPECT_TRUE(QFontInfo(sentence->font()).family().contains(QStringLiteral("UMing")) ||
                QFontInfo(sentence->font()).family().contains(QStringLiteral("SimSun")));
    const QFontMetrics metrics(sentence->font());
    // The runs of blanks, in panel coordinates: 260..314 and 422..458.
    const int firstGap = sentence->x() + metrics.horizontalAdvance(QStringLiteral("第一次会弹出安装界面，请选择“安装”或“"));
    // With 12-pixel characters and 6-pixel blanks: the sentence starts at 20 and 20 characters
    // take 240, giving 260; nine blanks take 54, giving 314; nine characters take 108, giving 422;
    // six blanks take 36, giving 458.
    const int firstGapEnd = firstGap + metrics.horizontalAdvance(QStringLiteral("         "));
    const int secondGap = firstGapEnd + metrics.horizontalAdvance(QStringLiteral("”完成后再点一下“"));
    const int secondGapEnd = secondGap + metrics.horizontalAdvance(QStringLiteral("      "));
    EXPECT_EQ(firstGap, 260);
    EXPECT_EQ(firstGapEnd, 314);
    EXPECT_EQ(secondGap, 422);
    EXPECT_EQ(secondGapEnd, 458);
    // The controls' texts fall inside the gaps...
    const int linkText = QFontMetrics(link->font()).horizontalAdvance(link->text());
    EXPECT_GE(link->x(), firstGap);
    EXPECT_LE(link->x() + linkText, firstGapEnd);
    // Two characters take 24 pixels, so from 425 the text ends at 449, before the gap's end at
    // 458.
    const int refreshText = QFontMetrics(refresh->font()).horizontalAdvance(refresh->text());
    EXPECT_GE(refresh->x(), secondGap);
    EXPECT_LE(refresh->x() + refreshText, secondGapEnd);
    // ...on the sentence's line: all three centre their text vertically on the same middle.
    for (QLabel* label : {sentence, link, refresh}) {
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignVCenter));
        // The sentence is 24 pixels high from 353 and the other two 16 from 357, so all three have
        // their middle at 364. Changing one height or top alone would put the texts on different
        // lines.
        EXPECT_EQ(label->geometry().center().y(), sentence->geometry().center().y()) << label->text().toStdString();
    }
}

TEST_F(MainWindowGuiTest, ToolbarAndCategoryMenuCarryTheirEntries) {
    auto* toolbar = control<PictureToolbar>("_工具条1");
    ASSERT_NE(toolbar, nullptr);
    // Counts the separators too: thirteen entries are eleven buttons and the separators at 1 and
    // 7, for which button() gives null.
    ASSERT_EQ(toolbar->entryCount(), 13);
    EXPECT_EQ(toolbar->button(1), nullptr);
    EXPECT_EQ(toolbar->button(7), nullptr);
    // The blanks belong to the caption; code that compares it by name has to trim it.
    EXPECT_EQ(toolbar->button(0)->text(), QStringLiteral(" 发表文章 "));
    EXPECT_TRUE(toolbar->button(0)->toolTip().isEmpty());
    EXPECT_TRUE(toolbar->button(4)->toolTip().isEmpty());
    EXPECT_EQ(toolbar->button(5)->toolTip(), QStringLiteral("我的故事"));
    EXPECT_EQ(toolbar->button(12)->text(), QStringLiteral("网址大全"));
    // The two separators are left out, since there is no button to ask for an icon or a size.
    for (int index : {0, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}) {
        QToolButton* button = toolbar->button(index);
        EXPECT_FALSE(button->icon().isNull()) << index;
        // Every button fits into the toolbar's 52 pixels of height.
        EXPECT_LE(button->geometry().bottom(), toolbar->height()) << index;
        EXPECT_LE(button->geometry().right(), toolbar->width()) << index;
    }

    auto* menu = control<RollupMenu>("卷帘式菜单1");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->groupCount(), 6);
    // Items per group in menu order, 35 together. A category added to or taken from the menu has
    // to be changed here as well.
    const int items[] = {13, 4, 2, 2, 6, 8};
    for (int group = 0; group < 6; ++group) EXPECT_EQ(menu->itemCount(group), items[group]);
    EXPECT_EQ(menu->font().pixelSize(), 12);
    // Group 0 is open and all thirteen news items show without scrolling.
    EXPECT_EQ(menu->openGroup(), 0);
    // Items count from 0, so 12 is the last of the thirteen; if it has a rectangle of full height,
    // the open group fits into the menu.
    EXPECT_FALSE(menu->itemRect(12).isEmpty());
    EXPECT_EQ(menu->itemRect(12).height(), RollupMenu::kItemHeight);
}

// Checks only that the pictures could be written, not what they show; each run overwrites the
// files of the one before.
TEST_F(MainWindowGuiTest, ScreenshotsForTheEye) {
    const auto dir = test::binaryDir();
    EXPECT_TRUE(window_->grab().save(QString::fromStdString((dir / "main_window.png").string())));
    runtime_.setProperty({"MainWindow", "tv分组框"}, Property::Visible, true);
    EXPECT_TRUE(window_->grab().save(QString::fromStdString((dir / "main_window_tv_panel.png").string())));
}

// A dark desktop theme, as a platform theme hands it to the program.
QPalette darkDesktopPalette() {
    QPalette dark;
    // Setting a colour by role alone applies it to the active, inactive and disabled groups alike.
    // Roles not listed keep their default.
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(0x35, 0x35, 0x35)},
                                       std::pair{QPalette::WindowText, QColor(0xee, 0xee, 0xee)},
                                       std::pair{QPalette::Base, QColor(0x2a, 0x2a, 0x2a)},
                                       std::pair{QPalette::Text, QColor(0xee, 0xee, 0xee)},
                                       std::pair{QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                       std::pair{QPalette::ButtonText, QColor(0xee, 0xee, 0xee)},
                                       std::pair{QPalette::Link, QColor(0x2a, 0x82, 0xda)}})
        dark.setColor(role, colour);
    return dark;
}

// Under a light and a dark desktop theme the window looks the same: the web-TV panel's sentence
// black with its blue link and label on the declared light window colour.
TEST(MainWindowTheme, KeepsTheDeclaredColoursUnderALightAndADarkDesktopTheme) {
    // Kept to be used for the light pass and put back at the end, since the palette belongs to the
    // whole application and would carry over into later tests.
    const QPalette desktop = QApplication::palette();
    QImage panels[2];
    const char* names[2] = {"main_window_tv_panel_light.png", "main_window_tv_panel_dark.png"};
    for (int dark = 0; dark < 2; ++dark) {
        SCOPED_TRACE(names[dark]);
        // Set before the runtime builds its window, so the controls are created under this theme
        // as they would be when the program starts on such a desktop.
        QApplication::setPalette(dark ? darkDesktopPalette() : desktop);
        // A new runtime for each pass, so the second window takes over nothing from the first.
        QtRuntime runtime;
        runtime.loadStartWindow(mainWindowForm(loadSettings()));
        FormWindow* window = runtime.window("MainWindow");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        runtime.setProperty({"MainWindow", "tv分组框"}, Property::Visible, true);
        QWidget* panel = window->findChild<QWidget*>(QStringLiteral("tv分组框"));
        ASSERT_NE(panel, nullptr);
        const QImage whole = window->grab().toImage();
        EXPECT_TRUE(whole.save(QString::fromStdString((test::binaryDir() / names[dark]).string())));
        // Both pictures are brought to the same format without transparency, because QImage
        // compares format as well as pixels.
        panels[dark] = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The sentence's background is the light window colour, its text black.
        auto* sentence = window->findChild<QLabel*>(QStringLiteral("标签1"));
        ASSERT_NE(sentence, nullptr);
        // Lightness runs from 0 to 255. The dark theme's window colour, 0x35 in each channel, has
        // 53, so a label that took it over falls far below the limit.
        EXPECT_GT(sentence->palette().color(QPalette::Window).lightness(), 200);
        EXPECT_EQ(sentence->palette().color(QPalette::WindowText), QColor(Qt::black));
        // The window goes before the next pass changes the palette, so no window lives through a
        // change of theme.
        runtime.destroyWindow("MainWindow");
    }
    QApplication::setPalette(desktop);
    // Compared pixel by pixel over the whole panel, so a single control that follows the desktop
    // theme is enough to fail. The two saved window pictures help to find it.
    EXPECT_EQ(panels[0], panels[1]) << "the web-TV panel looks different under a dark desktop theme";
}

}  // namespace
}  // namespace qm::qt
