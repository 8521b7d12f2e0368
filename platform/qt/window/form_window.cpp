#include "platform/qt/window/form_window.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/log.h"
#include "core/text_utils.h"
#include "platform/artwork.h"
#include "platform/qt/window/accessible_controls.h"
#include "platform/qt/window/browser_chrome.h"
#include "platform/qt/window/icon_bytes.h"
#include "platform/qt/window/own_title_bar.h"
#include "platform/qt/window/ui_fonts.h"
#include "platform/qt/window/window_keyboard.h"

namespace qm::qt {
namespace {

// The tray operation code a pointer action on the icon raises; 0 asks for nothing.
int trayOperationCode(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
            return kTrayCodeRestore;
        case QSystemTrayIcon::Context:
            return kTrayCodeMenu;
        default:
            return 0;  // middle click and anything unknown
    }
}

// Said once a run, in a balloon at the tray icon, the first time a window goes to the tray: a
// closed window that keeps running is not what users of other programs expect.
constexpr char kStillRunningNotice[] = "程序仍在运行，图标在通知区域。单击图标打开窗口，右击图标可以退出。";
// The balloon waits until the notification area has taken the icon in, which it shows beside.
constexpr int kNoticeDelayMs = 500;
constexpr int kNoticeShownMs = 8000;
bool stillRunningNoticeGiven = false;

Qt::WindowFlags flagsFor(Border border) {
    if (border == Border::Resizable) return Qt::Window;
    // A fixed frame: title, system menu, minimise and close, no maximise.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

}  // namespace

FormWindow::FormWindow(const FormDecl& form, EventFn onEvent)
    : QWidget(nullptr, flagsFor(form.border)),
      name_(form.name),
      onEvent_(std::move(onEvent)),
      outerSize_(std::max(0, form.outerWidth), std::max(0, form.outerHeight)),
      border_(form.border) {
    installAccessibleInterfaces();
    setObjectName(toQString(form.name));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(toQString(form.title));
    setFont(defaultControlFont());
    // The declared windows keep their declared colours whatever the desktop's theme: black labels
    // and a blue link on the default light window colour. Following a dark theme half way would
    // leave them black and blue on dark grey.
    setPalette(style()->standardPalette());
    if (!form.icon.empty()) {
        const auto bytes = artwork::find(form.icon);
        setIconBytes(Bytes(bytes.begin(), bytes.end()));
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    clientArea_ = new QWidget(this);
    clientArea_->setObjectName(QStringLiteral("clientArea"));
    column->addWidget(clientArea_);

    buildMenu(form.menu);
    buildControls(form.controls);
    attachBrowserChrome(*this);
    if (form.closesOnEscape) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, &QWidget::close);
    }
    addMenuAccessKeys(*this, form.menu);
    // Where the compositor draws no title bar, Qt's own would offer to maximise a fixed window.
    if (border_ == Border::Fixed && compositorDrawsNoTitleBars()) attachOwnTitleBar(*this);

    move(form.left, form.top);  // a window's position includes its frame
    fitOuterSize();
}

FormWindow::~FormWindow() = default;

void FormWindow::buildMenu(std::span<const MenuEntry> menu) {
    QMenu* group = nullptr;
    for (const MenuEntry& entry : menu) {
        switch (entry.kind) {
            case MenuEntryKind::Group: {
                group = new QMenu(toQString(entry.caption), this);
                group->setObjectName(toQString(entry.caption));
                menuGroups_.emplace(std::string(entry.caption), group);
                if (entry.shownInMenuBar) {
                    if (menuBar_ == nullptr) {
                        menuBar_ = new QMenuBar(this);
                        menuBar_->setObjectName(QStringLiteral("menuBar"));
                        layout()->setMenuBar(menuBar_);
                    }
                    menuBar_->addMenu(group);
                }
                break;
            }
            case MenuEntryKind::Item: {
                if (group == nullptr) {
                    logMessage(LogLevel::Warning, "menu item outside a group ignored");
                    break;
                }
                QAction* item = group->addAction(toQString(entry.caption));
                // Queued: an item's handler may open a modal window and wait in it. A screen reader
                // that chose the item (the accessibility "press") would otherwise get no answer until
                // that window closed, and would stop talking to the program meanwhile.
                connect(
                    item, &QAction::triggered, this,
                    [this, caption = std::string(entry.caption)] { raiseEvent(caption, EventKind::MenuSelected); },
                    Qt::QueuedConnection);
                break;
            }
            case MenuEntryKind::Separator:
                if (group != nullptr) group->addSeparator();
                break;
        }
    }
}

void FormWindow::buildControls(const std::vector<ControlDecl>& controls) {
    const ControlEventFn report = [this](const std::string& source, EventKind kind, int a, int b, int c) {
        return raiseEvent(source, kind, a, b, c);
    };
    for (const ControlDecl& declared : controls) {
        QWidget* parent = clientArea_;
        if (!declared.parent.empty()) {
            FormControl* container = control(declared.parent);
            if (container != nullptr && container->widget) {
                parent = container->widget;
            } else {
                logMessage(LogLevel::Warning, joinText({declared.name, ": parent ", declared.parent,
                                                         " unknown, placed in the window"}));
            }
        }
        auto live = createControl(declared, parent, report);
        byName_.emplace(live->name, live.get());
        controls_.push_back(std::move(live));
    }
}

FormControl* FormWindow::control(std::string_view name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

QMenu* FormWindow::menuGroup(std::string_view caption) const {
    const auto found = menuGroups_.find(caption);
    return found == menuGroups_.end() ? nullptr : found->second;
}

void FormWindow::setIconBytes(Bytes bytes) {
    iconBytes_ = std::move(bytes);
    setWindowIcon(iconFromBytes(iconBytes_));
}

void FormWindow::setTrayIcon(const Bytes& icon, const QString& tip, QMenu* desktopMenu) {
    if (icon.empty()) {
        tray_.reset();
        return;
    }
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            raiseEvent({}, EventKind::TrayEvent, trayOperationCode(reason));
        });
    }
    tray_->setIcon(iconFromBytes(icon));
    tray_->setToolTip(tip);
    if (tray_->contextMenu() != desktopMenu) tray_->setContextMenu(desktopMenu);
    tray_->show();
    if (!std::exchange(stillRunningNoticeGiven, true)) {
        QTimer::singleShot(kNoticeDelayMs, tray_.get(), [tray = tray_.get(), title = windowTitle()] {
            const QString text = QString::fromUtf8(kStillRunningNotice);
            logMessage(LogLevel::Info, "tray balloon \"" + title.toStdString() + "\": " + text.toStdString());
            tray->showMessage(title, text, QSystemTrayIcon::Information, kNoticeShownMs);
        });
    }
}

bool FormWindow::trayMenuOnDesktop() const { return tray_ && tray_->contextMenu() != nullptr; }

bool FormWindow::raiseEvent(std::string_view source, EventKind kind, int a, int b, int c) {
    if (disposed_ || !onEvent_) return kind == EventKind::CloseQuery;
    return onEvent_(Event{name_, source, kind, a, b, c});
}

void FormWindow::dispose() {
    if (disposed_) return;
    disposed_ = true;
    for (const auto& live : controls_) {
        if (live->timer) live->timer->stop();
    }
    tray_.reset();
    hide();
    emit disposed();
    deleteLater();
}

void FormWindow::closeEvent(QCloseEvent* event) {
    if (disposed_ || closingAllowed_) {
        event->accept();
        return;
    }
    if (!raiseEvent({}, EventKind::CloseQuery)) {
        event->ignore();
        return;
    }
    event->accept();
    if (!disposed_) emit closeAccepted();
}

bool FormWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            fitOuterSize();
            break;
        default:
            break;
    }
    return handled;
}

bool FormWindow::focusNextPrevChild(bool next) {
    return moveFocusInReadingOrder(*this, next) || QWidget::focusNextPrevChild(next);
}

void FormWindow::fitOuterSize() {
    QMargins frame;
    if (QWindow* native = windowHandle(); native != nullptr && isVisible()) frame = native->frameMargins();
    // A window shown again (back from the tray) reports no frame until the window manager has
    // framed it anew, and that frame is the one it had: keep the size, or the window would grow by
    // its frame.
    if (frame.isNull() && !appliedFrame_.isNull()) return;
    if (sized_ && frame == appliedFrame_) return;  // a resizable window keeps the user's size
    sized_ = true;
    appliedFrame_ = frame;
    const QSize client(std::max(0, outerSize_.width() - frame.left() - frame.right()),
                       std::max(0, outerSize_.height() - frame.top() - frame.bottom()));
    if (border_ == Border::Fixed) {
        setFixedSize(client);
    } else {
        resize(client);
    }
}

}  // namespace qm::qt
