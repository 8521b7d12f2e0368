// The Qt runtime on a real X display: a small form with every control kind is built as declared,
// its properties read and written, its events raised by real pointer input (xdotool through the X
// server), modal windows, message boxes, the tray pop-up menu, the session watcher, the system
// operations with logic of their own, and the orderly end of the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "platform/artwork.h"
#include "platform/qt/browser/browser_view.h"
#include "platform/qt/host/program_files.h"
#include "platform/qt/player/flash_player_view.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/runtime/end_signals.h"
#include "platform/qt/runtime/qt_runtime.h"
#include "platform/qt/window/form_window.h"
#include "platform/qt/window/hyperlink_label.h"
#include "platform/qt/window/picture_toolbar.h"
#include "platform/qt/window/rollup_menu.h"
#include "platform/qt/window/ui_fonts.h"
#include "tests/support/other_account.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/qt_test_application.h"
#include "tests/support/test_paths.h"

// Stands in for the desktop's web browser: records what a hyperlink asks to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls this through the meta-object system by the name "open" given to
    // setUrlHandler. It must therefore stay a slot that takes one QUrl; a rename would still
    // compile, but no address would arrive.
    void open(const QUrl& url) { opened.push_back(url); }

public:
    // Addresses in the order they were opened. The hyperlink test checks the size as well as the
    // entries, so an address opened twice would show.
    std::vector<QUrl> opened;
};

namespace qm::qt {
namespace {

using ::testing::ElementsAre;

// ---- one QApplication for the whole program, made before the first test -------------------------

QM_GUI_TEST_APPLICATION();
using test::waitUntil;

// Keeps the event loop turning for at least ms milliseconds. It serves where there is no condition
// to wait for: to let a window settle, or to show that something does not happen. The time is
// checked between rounds, so a slow handler can make it run longer.
void processFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // This handles what is pending and returns without waiting when the queue is empty. The
        // short sleep after it keeps the loop from using a whole processor until the time is up.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// A widget has no window handle until its native window is made, so the null check comes first.
// Real clicks go through the X server and reach a window only once it is on the screen, which is
// why load() waits for this before a test sends input.
bool exposed(QWidget* window) {
    return waitUntil([window] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); });
}

// Real pointer input through the X server: the pointer moves to the point and the button goes
// down and up there (xdotool), with the modifier keys held if any.
void xdotool(const QStringList& arguments) { ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0); }

// Takes a point in the widget's own coordinates and clicks it on the screen. With the widget's
// corner at (250, 80), the point (20, 30), button 1 and "shift" run "keydown shift mousemove 270
// 110 click 1 keyup shift". The call returns when xdotool has ended, which may be before Qt has
// seen the input, so callers wait for the effect.
void clickAt(QWidget* widget, QPoint local, int button = 1, const QString& modifier = {}) {
    const QPoint at = widget->mapToGlobal(local);
    QStringList arguments;
    if (!modifier.isEmpty()) arguments << QStringLiteral("keydown") << modifier;
    arguments << QStringLiteral("mousemove") << QString::number(at.x())
              << QString::number(at.y()) << QStringLiteral("click") << QString::number(button);
    // The key goes up within the same xdotool run. The X server holds key state for every client,
    // so a shift left down would change the clicks that follow.
    if (!modifier.isEmpty()) arguments << QStringLiteral("keyup") << modifier;
    xdotool(arguments);
}

void clickCentre(QWidget* widget, int button = 1) { clickAt(widget, widget->rect().center(), button); }

// Every event the runtime delivers, copied; the answer to close queries is the test's to choose.
struct RecordedEvent {
    // The names are strings of their own, so a record can still be read after the window or
    // control that raised the event has been destroyed.
    std::string window, source;
    EventKind kind;
    // The meaning depends on the kind. MousePressed has x, y and the modifiers (1 for shift),
    // ToolbarClicked has the entry index in a, ItemClicked has group and item in a and b, and
    // TrayEvent has its code in a.
    int a, b, c;
};

// Installs itself as the runtime's event sink and keeps what arrives. The sink captures this, so a
// Recorder must stay at one address and must not be used by a runtime that outlives it; the
// fixture ends the runtime first, in TearDown.
class Recorder {
public:
    explicit Recorder(QtRuntime& runtime) {
        runtime.setEventSink([this](const Event& event) {
            // The event is stored before onEvent runs, so it is on record even when the handler
            // destroys the window it came from or starts a nested loop that brings further events.
            events.push_back({std::string(event.window), std::string(event.source), event.kind, event.a, event.b,
                              event.c});
            if (onEvent) onEvent(event);
            // The answer carries meaning for a close query, where true lets the window go. Other
            // kinds get false.
            return event.kind == EventKind::CloseQuery ? allowClose : false;
        });
    }
    // Copies the matching events in order of arrival, so index 0 is the first of its kind since
    // the test began and back() the latest.
    std::vector<RecordedEvent> of(EventKind kind) const {
        std::vector<RecordedEvent> found;
        for (const RecordedEvent& e : events)
            if (e.kind == kind) found.push_back(e);
        return found;
    }
    // Waits for a total, not for new events. A test that wants one more must take the count first
    // and ask for that count plus one, as the tray test does; otherwise an earlier event would
    // satisfy the wait at once.
    bool waitFor(EventKind kind, std::size_t count = 1) const {
        return waitUntil([&] { return of(kind).size() >= count; });
    }

    // Nothing clears this between the steps of a test, so expected counts add up: a second close
    // query in the same test makes two.
    std::vector<RecordedEvent> events;
    // Optional hook run inside the delivery of the event, on top of the recording. It must be set
    // before the window is loaded to catch Created, which is delivered during the load.
    std::function<void(const Event&)> onEvent;
    // True by default, so closing a window works unless a test sets out to refuse it.
    bool allowClose = true;
};

// ---- the probe form: every control kind once ----------------------------------------------------

const FontDecl kLargeFont{"宋体", 14, 400};
// The separator takes index 1, so "乙" is entry 2, the number the click test expects in
// ToolbarClicked. Its imageIndex 5 picks the picture and has no bearing on that number.
const std::array<ToolbarEntry, 3> kToolbarEntries{{
    {.caption = "甲", .imageIndex = 0},
    {.separator = true},
    {.caption = "乙", .tip = "乙的提示", .imageIndex = 5},
}};
// The groups differ in length on purpose of the checks: this one has items 0 and 1, the next one 0
// to 2. Item 2 therefore exists in group 1 alone, and item 3 in neither.
const std::array<RollupItem, 2> kNewsItems{{{"国  内", "国内"}, {"互联网", "互联网"}}};
const std::array<RollupItem, 3> kParentItems{{{"父母必读", "父母必读"}, {"孩子健康", "孩子健康"}, {"医生在家", "医生在家"}}};
const std::array<RollupGroup, 2> kRollupGroups{{
    {"天天新闻", "天天新闻", kNewsItems},
    {"家长学堂", "家长学堂", kParentItems},
}};
// A flat list in which a Group entry opens a group and the entries up to the next Group belong to
// it. "托盘菜单" thus holds three actions: "Vantry", the separator and "退出". Its false keeps it out of
// the menu bar, while menuGroup() still finds it for the tray.
const std::array<MenuEntry, 8> kMenu{{
    {MenuEntryKind::Group, "文件"},
    {MenuEntryKind::Item, "退出程序"},
    {MenuEntryKind::Group, "帮助"},
    {MenuEntryKind::Item, "关于我们"},
    {MenuEntryKind::Group, "托盘菜单", false},
    {MenuEntryKind::Item, "Vantry"},
    {MenuEntryKind::Separator, ""},
    {MenuEntryKind::Item, "退出"},
}};

// The tests share this form and rely on its details. Children of "框" are placed relative to that
// box, "浏览" starts hidden, the timer ticks every 50 ms, and "状态条" stays last because the Created
// test reads it to prove that the whole list has been built. Changing a place or an order here
// means changing the expectations too.
FormDecl probeForm(std::string_view name = "Probe") {
    using K = ControlKind;
    return FormDecl{
        .name = name,
        .title = "探针窗口",
        .outerWidth = 420,
        .outerHeight = 320,
        .left = 30,
        .top = 40,
        .border = Border::Fixed,
        .icon = "quillmere.ico",
        .controls =
            {
                {.name = "框", .kind = K::GroupBox, .geometry = {10, 10, 200, 120}},
                {.name = "标签", .kind = K::Label, .parent = "框", .geometry = {5, 20, 150, 20},
                 .caption = "  检测到最新版本  ", .textColor = {0, 0, 255}, .handCursor = true, .font = &kLargeFont},
                {.name = "按钮", .kind = K::Button, .parent = "框", .geometry = {5, 50, 80, 24}, .caption = "升级"},
                {.name = "图片", .kind = K::PictureBox, .geometry = {220, 10, 128, 64}, .image = "logo.jpg"},
                {.name = "链接", .kind = K::Hyperlink, .geometry = {220, 80, 60, 16}, .caption = "手动安装",
                 .address = "https://example.org/webinstall/setup.exe"},
                {.name = "进度", .kind = K::ProgressBar, .geometry = {10, 140, 200, 16}},
                {.name = "工具条", .kind = K::Toolbar, .geometry = {10, 160, 300, 52}, .image = "toolbar.png",
                 .toolbarEntries = kToolbarEntries},
                {.name = "卷帘", .kind = K::RollupMenu, .geometry = {320, 80, 90, 180}, .rollupGroups = kRollupGroups},
                {.name = "浏览", .kind = K::Browser, .geometry = {10, 215, 100, 40}, .visible = false},
                {.name = "动画", .kind = K::FlashPlayer, .geometry = {120, 215, 100, 40}},
                {.name = "时钟", .kind = K::Timer, .intervalMs = 50},
                {.name = "状态条", .kind = K::StatusBar, .geometry = {0, 262, 414, 20}},
            },
        .menu = kMenu,
    };
}

// A second window with a single push button, so a search for a QPushButton without a name finds
// the right one. The name is a parameter because the tests load it both as the modal "Dialog" and
// as the free-standing "Loose".
FormDecl dialogForm(std::string_view name = "Dialog") {
    return FormDecl{.name = name,
                    .title = "对话窗口",
                    .outerWidth = 200,
                    .outerHeight = 100,
                    .left = 50,
                    .top = 50,
                    .border = Border::Resizable,
                    .controls = {{.name = "按钮", .kind = ControlKind::Button, .geometry = {10, 10, 80, 24},
                                  .caption = "取消"}}};
}

// Gives each test a fresh runtime with a recorder already listening, so no event of the first
// window is missed. Windows, events and the close answer are not shared between tests.
class RuntimeGuiTest : public ::testing::Test {
protected:
    // Ending the runtime here, ahead of the members' own destruction, matters for the recorder
    // too. Members go in reverse order, so the recorder would otherwise die first, with the
    // runtime still holding a sink that points to it.
    void TearDown() override {
        // Windows of one test must not linger into the next.
        runtime_.reset();
        // Handles the events the teardown left in the queue. The next test's form opens at the
        // same place on the same display, and its clicks must not meet remains of this one.
        processFor(50);
    }

    QtRuntime& runtime() { return *runtime_; }
    // Loads the form as the start window, looks it up by its declared name and waits until it is
    // on the screen. On failure it records the error and may return null, so callers check the
    // pointer with an ASSERT of their own.
    FormWindow* load(const FormDecl& form) {
        runtime().loadStartWindow(form);
        FormWindow* window = runtime().window(form.name);
        // EXPECT and not ASSERT: a fatal googletest assertion returns without a value, which a
        // function that returns a pointer does not allow.
        EXPECT_NE(window, nullptr);
        if (window != nullptr) {
            EXPECT_TRUE(exposed(window));
        }
        return window;
    }
    // Finds a control by its declared name at any depth, so the children of "框" are found from the
    // window as well. A control of another type than T counts as not found: the result is null and
    // the test is marked failed.
    template <class T = QWidget>
    T* widget(FormWindow* window, const char* name) {
        T* found = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Must stay declared before recorder_, whose initialiser dereferences this pointer; members
    // are built in the order of their declaration.
    std::unique_ptr<QtRuntime> runtime_ = std::make_unique<QtRuntime>();
    Recorder recorder_{*runtime_};
};

// ---- building ----------------------------------------------------------------------------------

TEST_F(RuntimeGuiTest, BuildsEveryControlKindAtItsDeclaredPlace) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);

    struct Expected {
        const char* name;
        const char* className;
        const char* parent;  // "clientArea": the window's client area
        QRect geometry;
        bool visible;
    };
    // The timer has no row, since a QTimer is no widget and has neither place nor visibility; it
    // is checked separately after the loop.
    const Expected table[] = {
        {"框", "QGroupBox", "clientArea", {10, 10, 200, 120}, true},
        {"标签", "qm::qt::PressLabel", "框", {5, 20, 150, 20}, true},
        {"按钮", "QPushButton", "框", {5, 50, 80, 24}, true},
        {"图片", "qm::qt::PressLabel", "clientArea", {220, 10, 128, 64}, true},
        {"链接", "qm::qt::HyperlinkLabel", "clientArea", {220, 80, 60, 16}, true},
        {"进度", "QProgressBar", "clientArea", {10, 140, 200, 16}, true},
        {"工具条", "qm::qt::PictureToolbar", "clientArea", {10, 160, 300, 52}, true},
        {"卷帘", "qm::qt::RollupMenu", "clientArea", {320, 80, 90, 180}, true},
        {"浏览", "qm::qt::BrowserView", "clientArea", {10, 215, 100, 40}, false},
        {"动画", "qm::qt::FlashPlayerView", "clientArea", {120, 215, 100, 40}, true},
        {"状态条", "QStatusBar", "clientArea", {0, 262, 414, 20}, true},
    };
    for (const Expected& row : table) {
        SCOPED_TRACE(row.name);
        QWidget* control = widget(window, row.name);
        ASSERT_NE(control, nullptr);
        // inherits() compares the name in the meta-object, namespace included, and accepts derived
        // classes. On a mismatch the message names the class that was really built.
        EXPECT_TRUE(control->inherits(row.className)) << control->metaObject()->className();
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(row.parent));
        // Geometry is relative to the parent, so "标签" reads (5, 20) as declared although it lies
        // at (15, 40) in the client area.
        EXPECT_EQ(control->geometry(), row.geometry);
        // isHidden() is the control's own flag. isVisible() would also depend on the parents and
        // so could not tell a hidden control from one in a hidden box.
        EXPECT_EQ(!control->isHidden(), row.visible);
    }
    // The client area starts below the menu bar.
    EXPECT_EQ(window->clientArea()->y(), window->menuBar()->height());

    auto* timer = window->findChild<QTimer*>(QStringLiteral("时钟"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);

    // Window settings: title, fixed border, outer size (no window manager here: no frame), place.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("探针窗口"));
    // Equal minimum and maximum sizes are how Qt pins a window to one size. The resizable dialog
    // is later checked for the opposite.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->frameGeometry().size(), QSize(420, 320));
    EXPECT_EQ(window->pos(), QPoint(30, 40));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The program may be built without its artwork. The icon is then not looked at, and the rest
    // of the test still counts.
    if (!artwork::find("quillmere.ico").empty()) {
        EXPECT_FALSE(window->windowIcon().isNull());
    }

    // Menu bar: the shown groups only; the hidden group is kept for pop-ups.
    QStringList shown;
    for (QAction* group : window->menuBar()->actions()) shown << group->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("文件"), QStringLiteral("帮助")}));
    QMenu* trayMenu = window->menuGroup("托盘菜单");
    // Asserted, not merely expected, since the lines below go through this pointer; the same holds
    // for the size, which guards the three indexes.
    ASSERT_NE(trayMenu, nullptr);
    ASSERT_EQ(trayMenu->actions().size(), 3);
    EXPECT_EQ(trayMenu->actions()[0]->text(), QStringLiteral("Vantry"));
    EXPECT_TRUE(trayMenu->actions()[1]->isSeparator());
    EXPECT_EQ(trayMenu->actions()[2]->text(), QStringLiteral("退出"));
}

TEST_F(RuntimeGuiTest, ControlsUseTheSongFaceAtDeclaredPixelSizes) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    auto* button = widget(window, "按钮");
    auto* label = widget<QLabel>(window, "标签");
    ASSERT_TRUE(button && label);
    // The button declares no font and gets the default of 12 pixels, while the label declares
    // kLargeFont and gets 14. Pixel sizes are compared because point sizes would vary with the
    // screen's resolution.
    EXPECT_EQ(button->font().pixelSize(), 12);
    EXPECT_EQ(label->font().pixelSize(), 14);
    // "宋体" resolves to an installed Song face, not to a fallback without CJK glyphs.
    const QFontInfo resolved(button->font());
    EXPECT_THAT(resolved.family().toStdString(), ::testing::AnyOf(::testing::HasSubstr("UMing"),
                                                                   ::testing::HasSubstr("SimSun")));
    // The layouts count on 12 px per full-width character and 6 px per blank.
    const QFontMetrics metrics(defaultControlFont());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("检测到最新")), 60);
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("    ")), 24);
    // Seven full-width characters and four blanks: 7 × 12 + 4 × 6 = 108. A fallback face with
    // other widths would break this sum and with it the layouts.
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("  检测到最新版本  ")), 108);

    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(widget(window, "链接")->cursor().shape(), Qt::ArrowCursor);  // only a label that asks shows the hand
    EXPECT_EQ(widget(window, "按钮")->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RuntimeGuiTest, ToolbarAndRollupMenuHoldTheirDeclaredEntries) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    auto* toolbar = widget<PictureToolbar>(window, "工具条");
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(toolbar->entryCount(), 3);
    ASSERT_NE(toolbar->button(0), nullptr);
    EXPECT_EQ(toolbar->button(1), nullptr);  // the separator counts as an entry
    EXPECT_EQ(toolbar->button(0)->text(), QStringLiteral("甲"));
    EXPECT_TRUE(toolbar->button(0)->toolTip().isEmpty());  // no tip, no tooltip
    EXPECT_EQ(toolbar->button(2)->toolTip(), QStringLiteral("乙的提示"));
    EXPECT_EQ(toolbar->button(2)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    if (!artwork::find("toolbar.png").empty()) {
        EXPECT_FALSE(toolbar->button(2)->icon().isNull());
    }

    auto* menu = widget<RollupMenu>(window, "卷帘");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->groupCount(), 2);
    EXPECT_EQ(menu->itemCount(1), 3);
    EXPECT_EQ(menu->openGroup(), 0);
    // QFont::family() gives the family that was asked for, not the one found for it. The resolved
    // face is the matter of the test above, which uses QFontInfo.
    EXPECT_EQ(menu->font().family(), QStringLiteral("宋体"));
}

TEST(ToolbarStrip, CellKLiesAtColumnKMod4RowKDiv4) {
    // Cells are 32 by 32 pixels, so this strip has 128 / 32 = 4 columns and 672 / 32 = 21 rows,
    // which makes cells 0 to 83.
    QImage strip(128, 672, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    // Mark cell 77 (column 1, row 19) and cell 2 (column 2, row 0) with colours of their own.
    strip.setPixelColor(1 * 32 + 3, 19 * 32 + 4, QColor(255, 0, 0));
    // Cell 2 starts at (64, 0), for 2 mod 4 = 2 and 2 div 4 = 0. In the same way cell 77 starts at
    // (32, 608), and its marked pixel lies at (35, 612) in the strip, which is (3, 4) inside the
    // cell.
    strip.setPixelColor(2 * 32, 0, QColor(0, 255, 0));
    const QPixmap pixmap = QPixmap::fromImage(strip);
    EXPECT_EQ(toolbarStripCell(pixmap, 77).toImage().pixelColor(3, 4), QColor(255, 0, 0));
    EXPECT_EQ(toolbarStripCell(pixmap, 2).toImage().pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(toolbarStripCell(pixmap, 79).size(), QSize(32, 32));
    // 84 is the first index beyond the end: row 84 div 4 = 21 would begin at y = 672, the strip's
    // height. Index 79 above is still inside, in column 3 of row 19.
    EXPECT_TRUE(toolbarStripCell(pixmap, 84).isNull());  // row 21 is past the strip
    EXPECT_TRUE(toolbarStripCell(pixmap, -1).isNull());
}

TEST_F(RuntimeGuiTest, CreatedComesOnceAfterEveryControlExists) {
    std::string captionSeen;
    PropertyValue lastControlVisible;
    bool windowShown = false;
    // Set before load(), because Created is delivered while the window is being loaded. Reading
    // the properties from inside the handler shows what a creation handler of the program would
    // find at that moment.
    recorder_.onEvent = [&](const Event& event) {
        if (event.kind != EventKind::Created) return;
        captionSeen = asText(runtime().getProperty({"Probe", "标签"}, Property::Caption));
        lastControlVisible = runtime().getProperty({"Probe", "状态条"}, Property::Visible);
        windowShown = asBool(runtime().getProperty({"Probe", {}}, Property::Visible));
    };
    load(probeForm());
    // Counted straight after the load and without waiting: creation is reported before
    // loadStartWindow returns, not by way of a later event.
    ASSERT_EQ(recorder_.of(EventKind::Created).size(), 1u);
    EXPECT_EQ(recorder_.of(EventKind::Created)[0].window, "Probe");
    EXPECT_EQ(captionSeen, "  检测到最新版本  ");
    EXPECT_EQ(lastControlVisible, PropertyValue(true));  // the last control existed already
    // The start window is shown once its creation handler is done, so that web views created
    // there are in place before the window gets its native surface.
    EXPECT_FALSE(windowShown);
    EXPECT_TRUE(asBool(runtime().getProperty({"Probe", {}}, Property::Visible)));
}

// ---- properties --------------------------------------------------------------------------------

TEST_F(RuntimeGuiTest, ControlPropertiesReadBackWhatWasWritten) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    QtRuntime& rt = runtime();
    // The roll-up menu starts on group 0 with no current item.
    EXPECT_EQ(rt.getProperty({"Probe", "卷帘"}, Property::CurrentGroup), PropertyValue(0));
    EXPECT_EQ(rt.getProperty({"Probe", "卷帘"}, Property::CurrentItem), PropertyValue(-1));

    struct Case {
        const char* control;
        Property property;
        PropertyValue written;
        PropertyValue readBack;
    };
    // The rows run in order on one window, and some build on those before. Item 2 can be chosen
    // because group 1 was made current just above; asking for item 3 then leaves 2 in place, and
    // -1 clears the choice.
    const Case cases[] = {
        {"标签", Property::Caption, std::string("正在更新 请等待..."), std::string("正在更新 请等待...")},
        {"按钮", Property::Caption, std::string("退出"), std::string("退出")},
        {"链接", Property::Caption, std::string("下载"), std::string("下载")},
        {"链接", Property::Address, std::string("https://example.org/b"), std::string("https://example.org/b")},
        {"框", Property::Visible, false, false},
        {"框", Property::Visible, true, true},
        {"浏览", Property::Visible, true, true},
        {"进度", Property::Position, 33, 33},
        {"进度", Property::Position, 100, 100},
        {"进度", Property::Position, 150, 100},  // above the range shows full
        {"进度", Property::Position, -4, 0},     // below it shows empty
        {"卷帘", Property::CurrentGroup, 1, 1},
        {"卷帘", Property::CurrentItem, 2, 2},
        {"卷帘", Property::CurrentItem, 3, 2},  // no item 3 in group 1: unchanged
        {"卷帘", Property::CurrentItem, -1, -1},
        {"动画", Property::Movie, std::string(""), std::string("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " case");
        rt.setProperty({"Probe", c.control}, c.property, c.written);
        EXPECT_EQ(rt.getProperty({"Probe", c.control}, c.property), c.readBack);
    }
    // The checks here look at the widgets themselves, so a runtime that merely stored and returned
    // the values would not pass. They expect what the last row for each control left: for "进度"
    // that was -4, shown as 0.
    EXPECT_EQ(widget<QLabel>(window, "标签")->text(), QStringLiteral("正在更新 请等待..."));
    EXPECT_EQ(widget<QProgressBar>(window, "进度")->value(), 0);
    EXPECT_EQ(widget<RollupMenu>(window, "卷帘")->openGroup(), 1);  // making a group current opens it

    // A group box hides its children with it; their own flags stay as they were.
    rt.setProperty({"Probe", "框"}, Property::Visible, false);
    EXPECT_FALSE(widget(window, "按钮")->isVisible());
    // The property reports the button's own flag, still true, while isVisible() on the widget is
    // false because its box is hidden. Showing the box again therefore brings the button back
    // without a further write.
    EXPECT_EQ(rt.getProperty({"Probe", "按钮"}, Property::Visible), PropertyValue(true));
}

TEST_F(RuntimeGuiTest, UnknownControlsAndPropertiesAreHarmless) {
    load(probeForm());
    QtRuntime& rt = runtime();
    // A read that has no answer gives the empty alternative of PropertyValue. The cases are an
    // unknown control, an unknown window, a property that this kind of control lacks, and Caption
    // asked of a window, whose text is its Title.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rt.getProperty({"Probe", "没有"}, Property::Caption)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rt.getProperty({"Nowhere", "标签"}, Property::Caption)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rt.getProperty({"Probe", "标签"}, Property::Movie)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rt.getProperty({"Probe", "进度"}, Property::Caption)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rt.getProperty({"Probe", {}}, Property::Caption)));
    rt.setProperty({"Probe", "没有"}, Property::Caption, std::string("x"));
    rt.setProperty({"Probe", "标签"}, Property::Position, 5);
    rt.setProperty({"Probe", "标签"}, Property::Caption, 5);  // wrong type
    rt.setProperty({"Nowhere", {}}, Property::Visible, true);
    rt.destroyWindow("Nowhere");
    // Checked after all the bad writes. The caption is as declared, so neither the number written
    // as a caption nor the Position written to the label has changed it.
    EXPECT_EQ(rt.getProperty({"Probe", "标签"}, Property::Caption), PropertyValue(std::string("  检测到最新版本  ")));
}

TEST_F(RuntimeGuiTest, WindowPropertiesReadBackWhatWasWritten) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    QtRuntime& rt = runtime();
    // An empty control name addresses the window itself; the same form is used wherever a test
    // asks for a window's own property.
    const ControlRef self{"Probe", {}};

    EXPECT_EQ(rt.getProperty(self, Property::Title), PropertyValue(std::string("探针窗口")));
    rt.setProperty(self, Property::Title, std::string("新标题"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("新标题"));

    const auto ico = artwork::find("quillmere.ico");
    // The icon reads back as the bytes of the icon file, not as a picture made from them, so it
    // can be compared directly with the artwork.
    EXPECT_EQ(rt.getProperty(self, Property::Icon), PropertyValue(Bytes(ico.begin(), ico.end())));

    EXPECT_EQ(rt.getProperty(self, Property::Visible), PropertyValue(true));
    rt.setProperty(self, Property::Visible, false);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(rt.getProperty(self, Property::Visible), PropertyValue(false));
    rt.setProperty(self, Property::Visible, true);
    EXPECT_TRUE(window->isVisible());

    // 0 stands for the normal state and 1 for minimised. The steps below go through hidden and
    // minimised together, since a show alone could leave the window in the minimised state.
    EXPECT_EQ(rt.getProperty(self, Property::PositionState), PropertyValue(0));
    rt.setProperty(self, Property::PositionState, 1);
    EXPECT_EQ(rt.getProperty(self, Property::PositionState), PropertyValue(1));
    // A window hidden while minimised comes back shown and normal.
    rt.setProperty(self, Property::Visible, false);
    rt.setProperty(self, Property::Visible, true);
    rt.setProperty(self, Property::PositionState, 0);
    EXPECT_EQ(rt.getProperty(self, Property::PositionState), PropertyValue(0));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

// ---- events from real input --------------------------------------------------------------------

TEST_F(RuntimeGuiTest, RealClicksRaiseTheControlsEvents) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);

    clickCentre(widget(window, "按钮"));
    ASSERT_TRUE(recorder_.waitFor(EventKind::Clicked));
    EXPECT_EQ(recorder_.of(EventKind::Clicked)[0].source, "按钮");

    // A left press on a label reports the position and the modifiers; other buttons report nothing.
    clickAt(widget(window, "标签"), QPoint(7, 5), 3);
    clickAt(widget(window, "标签"), QPoint(7, 5));
    ASSERT_TRUE(recorder_.waitFor(EventKind::MousePressed));
    clickAt(widget(window, "图片"), QPoint(20, 30), 1, QStringLiteral("shift"));
    ASSERT_TRUE(recorder_.waitFor(EventKind::MousePressed, 2));
    const auto presses = recorder_.of(EventKind::MousePressed);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].source, "标签");
    // The position is in the label's own coordinates, the same (7, 5) that was clicked, and not in
    // those of the group box or the screen. The third number is 0 with no modifier held and 1 with
    // shift.
    EXPECT_EQ(std::tie(presses[0].a, presses[0].b, presses[0].c), std::make_tuple(7, 5, 0));
    EXPECT_EQ(presses[1].source, "图片");
    EXPECT_EQ(std::tie(presses[1].a, presses[1].b, presses[1].c), std::make_tuple(20, 30, 1));

    // The toolbar reports the entry's index with the separator counted.
    clickCentre(widget<PictureToolbar>(window, "工具条")->button(2));
    ASSERT_TRUE(recorder_.waitFor(EventKind::ToolbarClicked));
    EXPECT_EQ(recorder_.of(EventKind::ToolbarClicked)[0].source, "工具条");
    EXPECT_EQ(recorder_.of(EventKind::ToolbarClicked)[0].a, 2);

    // A bar opens its group without an event; an item reports group and item and becomes current.
    auto* menu = widget<RollupMenu>(window, "卷帘");
    clickAt(menu, menu->barRect(1).center());
    // The wait is needed before the next click: itemRect(2) is the place of the third item in the
    // open group, and group 0 has just two items.
    ASSERT_TRUE(waitUntil([menu] { return menu->openGroup() == 1; }));
    EXPECT_TRUE(recorder_.of(EventKind::ItemClicked).empty());
    clickAt(menu, menu->itemRect(2).center());
    ASSERT_TRUE(recorder_.waitFor(EventKind::ItemClicked));
    const auto item = recorder_.of(EventKind::ItemClicked)[0];
    EXPECT_EQ(std::tie(item.source, item.a, item.b), std::make_tuple(std::string("卷帘"), 1, 2));
    EXPECT_EQ(runtime().getProperty({"Probe", "卷帘"}, Property::CurrentGroup), PropertyValue(1));
    EXPECT_EQ(runtime().getProperty({"Probe", "卷帘"}, Property::CurrentItem), PropertyValue(2));

    // Menu bar: open "帮助", pick "关于我们".
    QMenuBar* bar = window->menuBar();
    // The bar holds the shown groups alone, "文件" at 0 and "帮助" at 1; the hidden tray group takes
    // no index here.
    QAction* help = bar->actions().at(1);
    clickAt(bar, bar->actionGeometry(help).center());
    QMenu* helpMenu = help->menu();
    ASSERT_TRUE(waitUntil([helpMenu] { return helpMenu->isVisible(); }));
    // Qt can call the menu visible before the X server has put it on the screen. The pause keeps
    // the click from landing on what lies beneath.
    processFor(100);
    clickAt(helpMenu, helpMenu->actionGeometry(helpMenu->actions().at(0)).center());
    ASSERT_TRUE(recorder_.waitFor(EventKind::MenuSelected));
    EXPECT_EQ(recorder_.of(EventKind::MenuSelected)[0].source, "关于我们");
    EXPECT_EQ(recorder_.of(EventKind::MenuSelected)[0].window, "Probe");
}

// The category menu marks the item under the pointer by its colour only: over items and group bars
// the cursor stays the arrow of every control.
TEST_F(RuntimeGuiTest, RollupMenuKeepsTheArrowCursorOverItemsAndBars) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    auto* menu = widget<RollupMenu>(window, "卷帘");
    for (const QPoint local : {menu->itemRect(0).center(), menu->barRect(1).center(), menu->itemRect(1).center()}) {
        const QPoint at = menu->mapToGlobal(local);
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        // Both conditions count: the pointer has arrived, and Qt has noticed that it is over the
        // menu. Testing the cursor earlier would pass without the hover code having run.
        ASSERT_TRUE(waitUntil([menu, at] { return menu->underMouse() && QCursor::pos() == at; }));
        processFor(100);
        EXPECT_EQ(menu->cursor().shape(), Qt::ArrowCursor) << local.x() << "," << local.y();
    }
}

TEST_F(RuntimeGuiTest, TimerTicksFromCreationUntilTheWindowIsDestroyed) {
    load(probeForm());
    ASSERT_TRUE(recorder_.waitFor(EventKind::Timer, 3));
    EXPECT_EQ(recorder_.of(EventKind::Timer)[0].source, "时钟");
    runtime().destroyWindow("Probe");
    // The count is taken after the destruction, so earlier ticks do not matter. At 50 ms a timer
    // still running would add about four ticks in the 200 ms that follow.
    const std::size_t ticks = recorder_.of(EventKind::Timer).size();
    processFor(200);
    EXPECT_EQ(recorder_.of(EventKind::Timer).size(), ticks);
}

TEST_F(RuntimeGuiTest, HyperlinkOpensItsAddressOnClickAndOnRequest) {
    UrlCatcher catcher;
    // Takes over https links for the whole program, so a click reaches the catcher and starts no
    // browser on the machine that runs the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    clickCentre(widget(window, "链接"));
    ASSERT_TRUE(waitUntil([&] { return catcher.opened.size() == 1; }));
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://example.org/webinstall/setup.exe")));

    runtime().setProperty({"Probe", "链接"}, Property::Address, std::string("https://example.org/portal"));
    runtime().openHyperlink({"Probe", "链接"});
    // No wait here, unlike after the click: openHyperlink has handed over the address by the time
    // it returns. A pointer click has first to travel through the X server.
    ASSERT_EQ(catcher.opened.size(), 2u);
    EXPECT_EQ(catcher.opened[1], QUrl(QStringLiteral("https://example.org/portal")));
    runtime().openHyperlink({"Probe", "按钮"});  // not a hyperlink: nothing opens
    EXPECT_EQ(catcher.opened.size(), 2u);
    // The handler is registered for the whole program, while the catcher is a local object. It is
    // taken out before the catcher goes, or a later link would be sent to an object that no longer
    // exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// ---- windows: close queries, destruction, modal windows ----------------------------------------

TEST_F(RuntimeGuiTest, CloseQueryAnswerDecidesAndAnAllowedCloseEndsTheLoop) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    recorder_.allowClose = false;
    // The query is asked and answered within close(), so the results can be checked on the next
    // lines. The refusal must leave the same window object in place and still on the screen.
    window->close();
    EXPECT_EQ(recorder_.of(EventKind::CloseQuery).size(), 1u);
    EXPECT_EQ(runtime().window("Probe"), window);
    EXPECT_TRUE(window->isVisible());

    recorder_.allowClose = true;
    // The close has to come while the message loop runs, so it is put on a timer first. Naming the
    // window as the timer's context drops the call if the window is gone by then.
    QTimer::singleShot(50, window, [window] { window->close(); });
    runtime().runMessageLoop();  // returns once the start window is gone
    // Two in total: the refused close above and the allowed one. The events are not cleared in
    // between.
    EXPECT_EQ(recorder_.of(EventKind::CloseQuery).size(), 2u);
    EXPECT_EQ(runtime().window("Probe"), nullptr);
}

TEST_F(RuntimeGuiTest, DestroyingTheStartWindowEndsTheLoopWithoutACloseQuery) {
    load(probeForm());
    QTimer::singleShot(50, [this] { runtime().destroyWindow("Probe"); });
    runtime().runMessageLoop();
    EXPECT_EQ(runtime().window("Probe"), nullptr);
    EXPECT_TRUE(recorder_.of(EventKind::CloseQuery).empty());
    runtime().runMessageLoop();  // nothing left to wait for: returns at once
}

TEST_F(RuntimeGuiTest, ModalWindowReturnsOnceDestroyedOrClosed) {
    load(probeForm());
    bool wasModal = false;
    // loadWindow blocks for a modal window, so whatever ends it must be scheduled beforehand. The
    // timer fires in the loop that the modal window runs; the later cases in this test work the
    // same way.
    QTimer::singleShot(200, [&] {
        FormWindow* dialog = runtime().window("Dialog");
        wasModal = dialog != nullptr && QApplication::activeModalWidget() == dialog;
        runtime().destroyWindow("Dialog");
    });
    runtime().loadWindow(dialogForm());
    // wasModal is set inside the timer, while the dialog was open. It also shows that the timer
    // ran before loadWindow returned.
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(runtime().window("Dialog"), nullptr);
    ASSERT_EQ(recorder_.of(EventKind::Created).size(), 2u);
    EXPECT_EQ(recorder_.of(EventKind::Created)[1].window, "Dialog");

    // The close box: the close query is allowed, the window goes and loadWindow returns.
    QTimer::singleShot(200, [&] {
        if (FormWindow* dialog = runtime().window("Dialog")) dialog->close();
    });
    runtime().loadWindow(dialogForm());
    EXPECT_EQ(runtime().window("Dialog"), nullptr);

    // A button handler that destroys its own window (as "取消" does).
    recorder_.onEvent = [&](const Event& event) {
        // The window name is checked as well, so a click in the start window would not end the
        // dialog. At this point the button is still in the middle of its own click, and the
        // runtime must cope with its window being destroyed there.
        if (event.kind == EventKind::Clicked && event.window == "Dialog") runtime().destroyWindow("Dialog");
    };
    QTimer::singleShot(200, [&] {
        if (FormWindow* dialog = runtime().window("Dialog")) clickCentre(dialog->findChild<QPushButton*>());
    });
    runtime().loadWindow(dialogForm());
    EXPECT_EQ(runtime().window("Dialog"), nullptr);

    // Not modal: returns at once, the window stays.
    runtime().loadWindow(dialogForm("Loose"), false);
    ASSERT_NE(runtime().window("Loose"), nullptr);
    EXPECT_FALSE(runtime().window("Loose")->isModal());
    // The start window is still there throughout.
    EXPECT_NE(runtime().window("Probe"), nullptr);
}

TEST_F(RuntimeGuiTest, ResizableWindowTakesItsDeclaredSizeAndCanBeResized) {
    runtime().loadWindow(dialogForm("Loose"), false);
    FormWindow* window = runtime().window("Loose");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(exposed(window));
    EXPECT_EQ(window->frameGeometry().size(), QSize(200, 100));
    // The counterpart of the fixed form, where both sizes are equal: here a difference leaves room
    // to resize.
    EXPECT_NE(window->minimumSize(), window->maximumSize());
}

// ---- dialogs and menus -------------------------------------------------------------------------

TEST_F(RuntimeGuiTest, MessageBoxIsModalWithItsTitleIconAndOk) {
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
    } seen;
    // Must be called before messageBox, which does not return until the box is answered. The timer
    // then fires inside the box's own loop, notes what it shows and presses OK.
    auto answerSoon = [&seen] {
        QTimer::singleShot(200, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            // Everything is copied before the click, because the box may be gone as soon as it has
            // been answered.
            seen = {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())};
            box->button(QMessageBox::Ok)->click();
        });
    };
    answerSoon();
    runtime().messageBox("网络有问题！请稍后再试", kMessageBoxInformation);
    // No title was passed, so this is the default one; the second box below passes "升级" and shows
    // that instead.
    EXPECT_EQ(seen.title, QStringLiteral("Quillmere"));
    EXPECT_EQ(seen.text, QStringLiteral("网络有问题！请稍后再试"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, 1);

    answerSoon();
    runtime().messageBox("下载完成", kMessageBoxPlain, "升级");
    EXPECT_EQ(seen.title, QStringLiteral("升级"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

// A box's text can hold the site's words: markup in it shows as the characters it is, and no link
// in it can open anything.
TEST_F(RuntimeGuiTest, MessageBoxesAndNoticesShowMarkupAsPlainText) {
    const std::string markup = "<a href=\"ssh://elsewhere/x\">1.6</a><b>!</b>";
    // Starts on a value that the check below rejects, so the test fails if the timer never gets to
    // read the box.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(200, [&format] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    runtime().messageBox(markup, kMessageBoxInformation, "升级");
    EXPECT_EQ(format, Qt::PlainText);

    runtime().showNotice(markup, kMessageBoxInformation, "升级");
    // showNotice returns while its box is open, so there is no modal widget to ask for. The box is
    // found among the top-level widgets by its text, which also shows that the markup came through
    // unchanged.
    QMessageBox* notice = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->text() == QString::fromStdString(markup))
            notice = box;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    notice->close();
}

// A notice told again while its box is open (a close that keeps the window, repeated) shows one
// box; another text gets a box of its own.
TEST_F(RuntimeGuiTest, TheSameNoticeAgainShowsOneBox) {
    // Counts visible boxes only, since a closed one may remain among the top-level widgets for a
    // while before it is deleted.
    auto openNotices = [](const QString& text) {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text() == text) ++count;
        return count;
    };
    runtime().showNotice("窗口保留", kMessageBoxInformation, "Quillmere");
    runtime().showNotice("窗口保留", kMessageBoxInformation, "Quillmere");
    runtime().showNotice("另一件事", kMessageBoxInformation, "Quillmere");
    // Waiting for the notice sent last gives both earlier ones the time to open, so the count of
    // one on the next line means that the repeat was merged and not merely late.
    ASSERT_TRUE(waitUntil([&] { return openNotices(QStringLiteral("另一件事")) == 1; }));
    EXPECT_EQ(openNotices(QStringLiteral("窗口保留")), 1);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
    ASSERT_TRUE(waitUntil([&] { return openNotices(QStringLiteral("窗口保留")) == 0; }));
    // The merging applies while the first box is open. Once it has been closed the same text must
    // show again, or a user would miss a later notice.
    runtime().showNotice("窗口保留", kMessageBoxInformation, "Quillmere");
    EXPECT_TRUE(waitUntil([&] { return openNotices(QStringLiteral("窗口保留")) == 1; })) << "told anew once closed";
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
}

// A title longer than the text still shows whole, and the box opens over the program's window.
TEST_F(RuntimeGuiTest, MessageBoxIsWideEnoughForItsTitleAndCentredOnTheWindow) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    window->move(40, 30);
    ASSERT_TRUE(waitUntil([&] { return window->pos() == QPoint(40, 30); }));
    const QString title = QStringLiteral("一个比消息本身长得多的标题：下载的文件已经保存好了");
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "message box" : "notice");
        QRect box, owner;
        int titleAdvance = 0;
        // Scheduled before the box is opened, because messageBox blocks until the click on OK
        // below. For the notice, which does not block, the waitUntil further down keeps the loop
        // running so that this can fire.
        QTimer::singleShot(300, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* found = qobject_cast<QMessageBox*>(top);
                if (found == nullptr || !found->isVisible()) continue;
                box = found->frameGeometry();
                owner = window->frameGeometry();
                // Measured with the box's own font, as the width is judged against it: the box
                // must be at least the title's advance plus 100 pixels wide.
                titleAdvance = found->fontMetrics().horizontalAdvance(title);
                found->button(QMessageBox::Ok)->click();
            }
        });
        if (modal) {
            runtime().messageBox("好", kMessageBoxPlain, std::string(title.toStdString()));
        } else {
            runtime().showNotice("好", kMessageBoxPlain, std::string(title.toStdString()));
            waitUntil([&] { return !box.isNull(); });
        }
        // A null rectangle means the timer found no visible box, and the size checks below would
        // then be about nothing.
        ASSERT_FALSE(box.isNull());
        EXPECT_GE(box.width(), titleAdvance + 100) << "title " << titleAdvance << " px";
        // Sum of the horizontal and vertical distance between the two centres. Up to 4 pixels are
        // allowed, so a box off by 2 each way still passes, while one centred on the screen and
        // not on the window would not.
        EXPECT_LE((box.center() - owner.center()).manhattanLength(), 4)
            << "box at " << box.center().x() << "," << box.center().y() << ", window at " << owner.center().x() << ","
            << owner.center().y();
    }
}

TEST_F(RuntimeGuiTest, MessageBoxCanBeAnsweredFromOutsideByItsTitle) {
    QProcess answerer;
    // Started before the box exists: "search --sync" waits until a window with this title appears
    // and then sends it Return. The pattern is anchored at both ends so that no other window
    // matches.
    answerer.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                    QStringLiteral("^Quillmere answer test$"), QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(answerer.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    runtime().messageBox("从外面按回车", kMessageBoxPlain, "Quillmere answer test");
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(answerer.waitForFinished(5000));
}

TEST_F(RuntimeGuiTest, TrayMenuPopsUpAtThePointerAndItsItemsReachTheSink) {
    load(probeForm());
    // The pointer is placed first because the menu opens where it stands at the time of the call.
    // (600, 500) lies clear of the probe form, which ends at (450, 360).
    xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("500")});
    runtime().popupTrayMenu("Probe", "托盘菜单");
    QMenu* menu = runtime().window("Probe")->menuGroup("托盘菜单");
    // popupTrayMenu does not block while the menu is open, so the test itself waits for it to show
    // and can then click in it.
    ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
    EXPECT_LE((menu->pos() - QPoint(600, 500)).manhattanLength(), 2);
    processFor(100);
    // Index 2 is "退出", since the separator counts as action 1.
    clickAt(menu, menu->actionGeometry(menu->actions().at(2)).center());
    ASSERT_TRUE(recorder_.waitFor(EventKind::MenuSelected));
    EXPECT_EQ(recorder_.of(EventKind::MenuSelected)[0].source, "退出");
    runtime().popupTrayMenu("Probe", "没有这个菜单");  // harmless
}

// ---- tray availability and the session watcher -------------------------------------------------

TEST_F(RuntimeGuiTest, TrayIconAppearsOnlyWhereANotificationAreaRuns) {
    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    // A bare X server has no notification area.
    EXPECT_FALSE(runtime().isTrayAvailable());

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"),
                                            QStringLiteral("--align"), QStringLiteral("right"),
                                            QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                            QStringLiteral("--width"), QStringLiteral("120"),
                                            QStringLiteral("--height"), QStringLiteral("32")});
    ASSERT_TRUE(trayer.waitForStarted());
    ASSERT_TRUE(waitUntil([this] { return runtime().isTrayAvailable(); }, 10000));

    const auto ico = artwork::find("quillmere.ico");
    // Without artwork any bytes that are not empty will do, because an empty icon means removing
    // the tray icon, as the end of this test shows.
    const Bytes icon = ico.empty() ? Bytes{1, 2, 3} : Bytes(ico.begin(), ico.end());
    runtime().setTrayIcon("Probe", icon, "Quillmere");
    QSystemTrayIcon* tray = window->trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Quillmere"));
    // The place is needed too, not just visibility: the clicks below aim at the centre of this
    // geometry, and an empty one would send them elsewhere.
    ASSERT_TRUE(waitUntil([tray] { return tray->isVisible() && !tray->geometry().isEmpty(); }, 10000));

    // Left click restores (2), right click asks for the menu (3), middle click means nothing (0).
    processFor(500);  // the notification area embeds the icon
    const QPoint centre = tray->geometry().center();
    for (const auto& [button, code] : {std::pair{1, 2}, std::pair{3, 3}, std::pair{2, 0}}) {
        // Taken before each click, so the wait below is for an event of this button and not for
        // one left by the button before.
        const std::size_t before = recorder_.of(EventKind::TrayEvent).size();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QString::number(button)});
        ASSERT_TRUE(recorder_.waitFor(EventKind::TrayEvent, before + 1)) << "button " << button;
        EXPECT_EQ(recorder_.of(EventKind::TrayEvent).back().a, code) << "button " << button;
        EXPECT_EQ(recorder_.of(EventKind::TrayEvent).back().window, "Probe");
    }

    // Empty bytes take the icon away, and the window then has no tray icon object at all; the tray
    // pointer from above must not be used after this.
    runtime().setTrayIcon("Probe", Bytes{}, std::nullopt);
    EXPECT_EQ(window->trayIcon(), nullptr);
    // Ends the notification area, so that tests which run later on this display find it without
    // one again.
    trayer.kill();
    trayer.waitForFinished();
}

TEST_F(RuntimeGuiTest, SessionWatcherHearsTheSessionEndRequest) {
    load(probeForm());
    std::vector<unsigned> heard;
    EXPECT_EQ(runtime().installSessionWatcher("Probe", [&heard](unsigned code) { heard.push_back(code); }), 0u);
    // The watcher is called before this returns, which is why the list is checked without a wait.
    // ElementsAre also demands that it was called exactly once.
    runtime().simulateSessionEndRequest();
    EXPECT_THAT(heard, ElementsAre(kQueryEndSession));
}

// ---- threads -----------------------------------------------------------------------------------

TEST_F(RuntimeGuiTest, WindowOperationsFromAnotherThreadRunOnTheUiThread) {
    load(probeForm());
    // Atomic because the worker writes it while this thread polls it. readBack needs no such care:
    // it is read after join(), when the worker has finished.
    std::atomic<bool> done{false};
    PropertyValue readBack;
    std::thread worker([&] {
        runtime().setProperty({"Probe", "进度"}, Property::Position, 42);
        readBack = runtime().getProperty({"Probe", "进度"}, Property::Position);
        done = true;
    });
    // This thread has to keep handling events here. The worker's calls are carried out on it, so
    // going straight to join() would leave each thread waiting for the other.
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(readBack, PropertyValue(42));

    bool ranOnUi = false;
    runtime().postToUiThread([&] { ranOnUi = QThread::currentThread() == qApp->thread(); });
    EXPECT_FALSE(ranOnUi);  // after the current handler, not inside it
    EXPECT_TRUE(waitUntil([&] { return ranOnUi; }));
}

// ---- system operations with logic of their own -------------------------------------------------

TEST(RuntimeSystem, TextToBytesIsGbkOrEmpty) {
    QtRuntime rt;
    // GBK keeps ASCII as one byte and writes "中" as the two bytes D6 D0, so two characters give
    // three bytes.
    EXPECT_EQ(rt.textToBytes("中a"), (Bytes{0xD6, 0xD0, 'a'}));
    EXPECT_EQ(rt.textToBytes(""), Bytes{});
    EXPECT_EQ(rt.textToBytes("\xF0\x9F\x98\x80"), Bytes{});  // an emoji has no GBK code
}

TEST(RuntimeSystem, RunDirectoryIsTheProgramsOwnWhenWritable) {
    QtRuntime rt;
    // The link names the running program, so the test does not depend on the working directory or
    // on how it was started. The first check also needs the build folder to be writable.
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(rt.getRunDirectory(), exe.parent_path().string());
    EXPECT_EQ(rt.getExeFileName(), exe.filename().string());
    EXPECT_EQ(rt.pathSeparator(), '/');
    EXPECT_EQ(rt.scriptDialect(), ScriptDialect::PosixShell);
    const std::filesystem::path fallback = rt.getWindowsDirectoryFallback();
    EXPECT_TRUE(std::filesystem::is_directory(fallback / "Temp")) << fallback;
}

TEST(RuntimeSystem, ProgramDataIsInShareQuillmereOnlyWhenInstalled) {
    const auto prefix = test::makeScratchDir("rt-layout");
    std::filesystem::create_directories(prefix / "bin");
    const QString bin = QString::fromStdString((prefix / "bin").string());
    // The same folder is asked twice, before and after share/quillmere is made beside bin. The
    // answer depends on what is on the disk at that time and not on the name of the folder.
    EXPECT_EQ(installedDataDirectoryOf(bin), QString()) << "a bare program folder is not an installation";
    std::filesystem::create_directories(prefix / "share" / "quillmere");
    EXPECT_EQ(installedDataDirectoryOf(bin), QString::fromStdString((prefix / "share" / "quillmere").string()));
    std::filesystem::create_directories(prefix / "elsewhere" / "bin");
    EXPECT_EQ(installedDataDirectoryOf(QString::fromStdString((prefix / "elsewhere" / "bin").string())), QString());

    // This test program lies in the build tree: its data is beside it, and it is not installed.
    const QString self = QString::fromStdString(std::filesystem::canonical("/proc/self/exe").parent_path().string());
    EXPECT_FALSE(runsInstalled());
    EXPECT_EQ(programDataFile(QStringLiteral("trust-anchors.pem")), self + QStringLiteral("/trust-anchors.pem"));
    // An absolute path comes back as it is, and the file need not exist; a bare name is looked for
    // in the program's data folder.
    EXPECT_EQ(programDataFile(QStringLiteral("/etc/anchors.pem")), QStringLiteral("/etc/anchors.pem"));
}

// In a forked child as another account: makes the folders of path below an existing folder it may
// write to, and writes file (when given) with text. True when all of it worked.
bool plantAsOtherAccount(const std::filesystem::path& folder, const std::filesystem::path& file = {},
                         const std::string& text = {}) {
    return test::otherAccountManages([&] {
        // With an error code, a refusal is returned as false. The throwing form would end the
        // child by an exception instead of answering the question.
        std::error_code error;
        // create_directories returns false when the folder exists already, so the folder passed in
        // must be a new one; otherwise the planting counts as failed even without an error.
        bool ok = std::filesystem::create_directories(folder, error) && !error;
        if (ok && !file.empty()) {
            std::ofstream out(file, std::ios::binary);
            ok = bool(out << text);
        }
        return ok;
    });
}

// Beside a portable copy in a folder others can write, another account makes share/quillmere with
// trust anchors in it, and puts anchors beside the program: the client takes none of them, and does
// not count itself installed. Its own folders, and links to them, still serve.
TEST(RuntimeSystem, ProgramDataAndTrustAnchorsComeOnlyFromFoldersNoOtherAccountCanWrite) {
    const auto scratch = test::makeScratchDir("rt-planted");
    const auto shared = scratch / "shared";
    std::filesystem::create_directories(shared / "bin");
    std::filesystem::permissions(shared, std::filesystem::perms::all);  // a folder every account can write
    const QString bin = QString::fromStdString((shared / "bin").string());
    // Asserted, as the test would prove nothing if the planting had failed: the refusals below
    // must come from who owns the files, not from their absence.
    ASSERT_TRUE(plantAsOtherAccount(shared / "share" / "quillmere" / "ruffle", shared / "share" / "quillmere" / "anchors.pem",
                                    "planted"));
    EXPECT_EQ(installedDataDirectoryOf(bin), QString()) << "another account's folder is no installation";
    EXPECT_EQ(trustAnchorsFileFor(QStringLiteral("anchors.pem"), bin), QString());
    // The program's own folder, where another account may write too (made so here).
    std::filesystem::permissions(shared / "bin", std::filesystem::perms::all);
    // The folder "x" is there because the helper must create one; the file that matters is
    // anchors.pem directly beside the program.
    ASSERT_TRUE(plantAsOtherAccount(shared / "bin" / "x", shared / "bin" / "anchors.pem", "planted"));
    EXPECT_EQ(trustAnchorsFileFor(QStringLiteral("anchors.pem"), bin), QString());
    EXPECT_FALSE(isTrustedDataFolder(bin));

    // A private layout: the anchors beside the program first, then in share/quillmere.
    const auto own = scratch / "own";
    std::filesystem::create_directories(own / "bin");
    std::filesystem::create_directories(own / "share" / "quillmere");
    std::ofstream(own / "share" / "quillmere" / "anchors.pem") << "own";
    const QString ownBin = QString::fromStdString((own / "bin").string());
    EXPECT_EQ(installedDataDirectoryOf(ownBin), QString::fromStdString((own / "share" / "quillmere").string()));
    // So far the file exists in share/quillmere alone, so this shows the second place being used.
    // Once a copy lies in bin as well, the next check expects that one, which settles the order.
    EXPECT_EQ(trustAnchorsFileFor(QStringLiteral("anchors.pem"), ownBin),
              QString::fromStdString((own / "share" / "quillmere" / "anchors.pem").string()));
    std::ofstream(own / "bin" / "anchors.pem") << "own";
    EXPECT_EQ(trustAnchorsFileFor(QStringLiteral("anchors.pem"), ownBin),
              QString::fromStdString((own / "bin" / "anchors.pem").string()));
    EXPECT_EQ(trustAnchorsFileFor(QStringLiteral("/etc/anchors.pem"), ownBin), QStringLiteral("/etc/anchors.pem"));
    // A private folder reached through a folder others can write is not private: they could rename it.
    std::filesystem::create_directories(shared / "inner" / "quillmere");
    // The folder belongs to this account and no one else can write in it. What counts against it
    // is "shared" above it, which has mode 0777 without the sticky bit.
    EXPECT_FALSE(isTrustedDataFolder(QString::fromStdString((shared / "inner" / "quillmere").string())));
    std::filesystem::remove_all(scratch);
}

TEST(RuntimeSystem, EnvironmentAndFileNumbers) {
    QtRuntime rt;
    ::setenv("QM_RUNTIME_TEST_VALUE", "值", 1);
    EXPECT_EQ(rt.readEnvironment("QM_RUNTIME_TEST_VALUE"), "值");
    EXPECT_EQ(rt.readEnvironment("QM_RUNTIME_TEST_UNSET"), "");
    EXPECT_FALSE(rt.lockFile(12345, 0, 0));  // never opened

    const auto dir = test::makeScratchDir("rt-lock");
    const std::string path = (dir / "test.tmp").string();
    ASSERT_TRUE(rt.writeFile(path, Bytes{}));
    const int number = rt.openFile(path);
    ASSERT_GT(number, 0);
    // Number and path still name the same file here, so the lock is given. The pair of checks
    // shows that the later refusal comes from the rename.
    EXPECT_TRUE(rt.lockFile(number, 0, 0));
    // The path now names another file: the lock no longer guards it.
    std::filesystem::rename(path, dir / "moved.tmp");
    ASSERT_TRUE(rt.writeFile(path, Bytes{}));
    EXPECT_FALSE(rt.lockFile(number, 0, 0));
}

TEST(RuntimeSystem, WithoutTrustAnchorsNothingIsTrustedWhateverTheFile) {
    // An installation without a publisher certificate says so before it looks at the installer.
    QtRuntime rt;
    EXPECT_EQ(rt.verifyCodeSignature("/nonexistent/setup.exe", "CN=X", "/nonexistent/trust-anchors.pem"),
              SignatureVerdict::NoTrustAnchors);
}

// ---- the orderly end ---------------------------------------------------------------------------

TEST(RuntimeEndDeathTest, EndProgramRunsTheHookOnceThenEndsWithTheCode) {
    // In this style the child starts the program anew and runs this test up to the death
    // statement, instead of going on in a fork of a process that already has Qt's threads and
    // display connection. The lines before the statement thus run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child is a fresh run of this program: a fixed path lets both sides find the log.
    const std::filesystem::path log = test::binaryDir() / "runtime_gui_test_exit_hook.log";
    std::filesystem::remove(log);
    EXPECT_EXIT(
        {
            QtRuntime rt;
            rt.loadStartWindow(probeForm());
            rt.registerExitHook([&rt, &log] {
                // Appends, so a hook that ran twice would leave two lines and the comparison after
                // the exit would fail.
                std::ofstream(log, std::ios::app) << "hook\n";
                rt.endProgram(9);  // a second request from inside the hook changes nothing
            });
            rt.endProgram(7);
        },
        ::testing::ExitedWithCode(7), "");
    // Read by the parent once the child has ended. The log is needed because the exit code alone
    // would not show whether the hook ran, or how often.
    EXPECT_EQ(test::readWholeFile(log), "hook\n");
}

TEST(RuntimeEndDeathTest, EachEndSignalRunsTheOrderlyEndWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path log = test::binaryDir() / "runtime_gui_test_signal_hook.log";
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        std::filesystem::remove(log);
        // The child writes "loop" after raising the signal, and the hook writes its own line when
        // the end runs. The order of the two lines in the log tells whether the signal was acted
        // on at once or in the message loop.
        EXPECT_EXIT(
            {
                QtRuntime rt;
                rt.loadStartWindow(probeForm());
                rt.registerExitHook([&log] { std::ofstream(log, std::ios::app) << "hook\n"; });
                endOnTerminationSignals([&rt] { rt.endProgram(0); });
                std::raise(number);  // handled in the message loop, not here
                std::ofstream(log, std::ios::app) << "loop\n";
                rt.runMessageLoop();
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(test::readWholeFile(log), "loop\nhook\n");
    }
}

TEST(RuntimeEndDeathTest, ASecondSignalDuringTheEndEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QtRuntime rt;
            rt.loadStartWindow(probeForm());
            // An end that would never finish by itself (a hung teardown) and a second kill meanwhile.
            endOnTerminationSignals([] {
                // Comes while the first end is still being handled, and the loop started next
                // never finishes. The process can then end only through the second signal, with
                // the code expected below: 128 + 2 = 130 for SIGINT.
                std::raise(SIGINT);
                QEventLoop().exec();
            });
            std::raise(SIGTERM);
            rt.runMessageLoop();
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
}

// ---- a real browser through the runtime --------------------------------------------------------

TEST_F(RuntimeGuiTest, BrowserAddressNavigatesAndReadsBack) {
    const auto site = test::makeScratchDir("rt-site");
    std::ofstream(site / "page.htm") << "<html><body>page</body></html>";
    test::FixtureServer server(site);
    const auto storage = test::makeScratchDir("rt-profile");
    // The profile goes into a scratch folder, so the test neither reads nor changes the browser
    // data of the account that runs it.
    initWebEnvironment(QString::fromStdString(server.baseUrl()), QString::fromStdString(storage.string()));

    FormWindow* window = load(probeForm());
    ASSERT_NE(window, nullptr);
    auto* browser = widget<BrowserView>(window, "浏览");
    bool loaded = false;
    QObject::connect(browser, &BrowserView::loadFinished, [&](bool ok) { loaded = ok; });
    const std::string address = server.baseUrl() + "/page.htm";
    runtime().setProperty({"Probe", "浏览"}, Property::Address, address);
    // The limit is far above the usual one because the browser engine may have to start first.
    // loaded takes the result of the load, so a page that failed does not end the wait.
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 30000));
    EXPECT_EQ(runtime().getProperty({"Probe", "浏览"}, Property::Address), PropertyValue(address));
    // The server's own record shows that the page was really fetched. The address read back above
    // could also come from a value that was merely stored.
    EXPECT_TRUE(server.waitForPath("/page.htm", std::chrono::seconds(1)));

    // Called here and not left to TearDown, which runs after the locals of this test are gone: the
    // browser is thus ended while its server still exists. The window and browser pointers must
    // not be used past this line.
    runtime().shutdown();  // windows, then the web environment
    EXPECT_EQ(runtime().window("Probe"), nullptr);
}

}  // namespace
}  // namespace qm::qt

#include "runtime_gui_test.moc"
