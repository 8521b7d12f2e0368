// The title bar the program draws itself where the compositor draws none, on a real X display
// (where the test puts it on a fixed window by hand): the window is frameless and keeps its
// declared outer size, the bar heads it above the menu bar, and it offers minimise and close and
// nothing that maximises.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include "platform/qt/window/form_window.h"
#include "platform/qt/window/own_title_bar.h"
#include "tests/support/qt_test_application.h"
#include "tests/support/test_paths.h"

namespace qm::qt {
namespace {

QM_GUI_TEST_APPLICATION();
using test::waitUntil;

const std::array<MenuEntry, 2> kMenu{{{MenuEntryKind::Group, "文件"}, {MenuEntryKind::Item, "退出程序"}}};

FormDecl fixedForm() {
    return FormDecl{.name = "Fixed",
                    .title = "固定窗口",
                    .outerWidth = 420,
                    .outerHeight = 320,
                    .left = 30,
                    .top = 40,
                    .border = Border::Fixed,
                    .controls = {{.name = "标签", .kind = ControlKind::Label, .geometry = {0, 0, 100, 20}, .caption = "内容"}},
                    .menu = kMenu};
}

TEST(OwnTitleBarGuiTest, AFixedWindowGetsMinimiseAndCloseAndNoMaximise) {
    std::vector<EventKind> events;
    FormWindow window(fixedForm(), [&events](const Event& event) {
        events.push_back(event.kind);
        return false;  // a close query is refused, as the main window refuses it
    });
    attachOwnTitleBar(window);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.size(), QSize(420, 320)) << "the bar counts as the frame";
    auto* bar = window.findChild<OwnTitleBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 420, OwnTitleBar::kHeight));
    ASSERT_NE(window.menuBar(), nullptr);
    EXPECT_EQ(window.menuBar()->geometry().top(), OwnTitleBar::kHeight) << "the menu bar comes under the title bar";
    EXPECT_GE(window.clientArea()->geometry().top(), window.menuBar()->geometry().bottom());

    // Two buttons at the right end, side by side; where a third would be, a press only moves the
    // window (nothing under Xvfb without a window manager) and changes no state.
    const QRect close = bar->closeButton(), minimise = bar->minimiseButton();
    EXPECT_TRUE(bar->rect().contains(close));
    EXPECT_TRUE(bar->rect().contains(minimise));
    EXPECT_LT(minimise.right(), close.left());
    const QPoint whereMaximiseWouldBe = minimise.center() - QPoint(close.left() - minimise.left(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, whereMaximiseWouldBe);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, whereMaximiseWouldBe);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.size(), QSize(420, 320));
    EXPECT_TRUE(events.empty());

    // Close asks the window's close query (refused here: the window stays); minimise minimises.
    QTest::mouseClick(bar, Qt::LeftButton, {}, close.center());
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<EventKind>{EventKind::CloseQuery});
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(bar, Qt::LeftButton, {}, minimise.center());
    EXPECT_TRUE(waitUntil([&] { return window.isMinimized(); }));
}

}  // namespace
}  // namespace qm::qt
