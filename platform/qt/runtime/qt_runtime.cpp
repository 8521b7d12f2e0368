#include "platform/qt/runtime/qt_runtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "core/log.h"
#include "platform/qt/host/wayland_globals.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/runtime/activation_channel.h"
#include "platform/qt/runtime/desktop_bus.h"
#include "platform/qt/runtime/session_watcher.h"
#include "platform/qt/runtime/startup_trace.h"
#include "platform/qt/runtime/ui_thread.h"
#include "platform/qt/runtime/wayland_activation.h"
#include "platform/qt/runtime/window_activation.h"
#include "platform/qt/window/form_control.h"
#include "platform/qt/window/form_window.h"

namespace qm::qt {
namespace {

// The title of a message box that names none.
constexpr const char* kDefaultMessageTitle = "Quillmere";

// How often a message box's input watch takes in what the compositor said (a keyboard that
// appears: its presses must be seen from the first).
constexpr int kInputWatchIntervalMs = 50;

// How long the orderly teardown at program end may take before the process ends regardless.
constexpr std::chrono::seconds kTeardownLimit{10};

QMessageBox::Icon messageIcon(int flags) {
    switch (messageBoxIcon(flags)) {
        case MessageBoxIcon::Error: return QMessageBox::Critical;
        case MessageBoxIcon::Question: return QMessageBox::Question;
        case MessageBoxIcon::Warning: return QMessageBox::Warning;
        case MessageBoxIcon::Information: return QMessageBox::Information;
        case MessageBoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

std::string describe(ControlRef ref) {
    std::string text(ref.window);
    if (!ref.control.empty()) text += "." + std::string(ref.control);
    return text;
}

// The window manager cuts a title longer than its window: a message box is made as wide as its
// title needs (title bars use a larger or bolder face than the box, and hold an icon and the
// window buttons), and it opens centred on the program's window that shows, not on the screen.
constexpr double kTitleFaceAllowance = 1.3;
constexpr int kTitleBarControlsWidth = 120;

void fitAndCentre(QMessageBox& box) {
    QWidget* owner = qobject_cast<FormWindow*>(QApplication::activeWindow());
    for (QWidget* window : QApplication::topLevelWidgets())
        if (owner == nullptr && qobject_cast<FormWindow*>(window) && window->isVisible()) owner = window;
    if (owner != nullptr) box.setParent(owner, box.windowFlags());
    const int titleWidth =
        static_cast<int>(box.fontMetrics().horizontalAdvance(box.windowTitle()) * kTitleFaceAllowance) +
        kTitleBarControlsWidth;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    // The box takes its size when it shows; Qt's own placement then guesses the frames. Once shown
    // it is moved to the middle of the window.
    if (owner == nullptr) return;
    QTimer::singleShot(0, &box, [&box, owner = QPointer<QWidget>(owner)] {
        if (!owner) return;
        QRect frame = box.frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        box.move(frame.topLeft());
    });
}

}  // namespace

QtRuntime::QtRuntime() = default;

QtRuntime::~QtRuntime() {
    for (const QPointer<FormWindow>& window : allWindows_) {
        if (window) delete window.data();
    }
}

void QtRuntime::setEventSink(EventSink sink) {
    runOnUiThread([&] { sink_ = std::move(sink); });
}

bool QtRuntime::deliver(const Event& event) {
    // A copy: the handler may replace the sink.
    const EventSink sink = sink_;
    if (!sink) return event.kind == EventKind::CloseQuery;  // nobody objects to closing
    return sink(event);
}

FormWindow* QtRuntime::createWindow(const FormDecl& form) {
    // A window of the same name goes first: one live window per form.
    if (const auto found = windows_.find(form.name); found != windows_.end()) {
        if (FormWindow* old = found->second) forgetWindow(old);
    }
    auto* window = new FormWindow(form, [this](const Event& event) { return deliver(event); });
    windows_[std::string(form.name)] = window;
    allWindows_.push_back(window);
    QObject::connect(window, &FormWindow::closeAccepted, window, [this, window] { forgetWindow(window); });
    return window;
}

void QtRuntime::forgetWindow(FormWindow* window) {
    if (window == nullptr || window->isDisposed()) return;
    const std::string name = window->name();
    if (const auto found = windows_.find(name); found != windows_.end() && found->second == window) {
        windows_.erase(found);
    }
    window->dispose();
    if (!startWindow_.empty() && name == startWindow_ && !startWindowGone_) {
        startWindowGone_ = true;
        if (mainLoop_) mainLoop_->quit();
    }
}

FormWindow* QtRuntime::window(std::string_view name) const {
    const auto found = windows_.find(name);
    return found == windows_.end() ? nullptr : found->second.data();
}

void QtRuntime::loadStartWindow(const FormDecl& form) {
    runOnUiThread([&] {
        startWindow_ = std::string(form.name);
        startWindowGone_ = false;
        FormWindow* window = createWindow(form);
        traceStartupStep("window built", form.name);
        QPointer<FormWindow> alive(window);
        // The start window is shown after its creation handler: the web views that handler brings
        // to life are then in place before the window gets its native surface, so the window is
        // not torn down and made anew (a visible flicker) when the first web view appears.
        window->raiseEvent({}, EventKind::Created);
        traceStartupStep("creation handler done", form.name);
        if (alive && !window->isDisposed() && form.visibleWhenLoaded) window->show();
        traceStartupStep("window shown", form.name);
    });
}

void QtRuntime::runMessageLoop() {
    if (startWindow_.empty() || startWindowGone_) return;
    QEventLoop loop;
    mainLoop_ = &loop;
    loop.exec();
    mainLoop_ = nullptr;
}

void QtRuntime::loadWindow(const FormDecl& form, bool modal) {
    runOnUiThread([&] {
        FormWindow* window = createWindow(form);
        QPointer<FormWindow> alive(window);
        if (modal) window->setWindowModality(Qt::ApplicationModal);
        if (form.visibleWhenLoaded) window->show();
        if (alive && !window->isDisposed()) window->raiseEvent({}, EventKind::Created);
        if (!modal || !alive || window->isDisposed()) return;
        // Modal: handle events here until the window is gone (destroyed or closed).
        QEventLoop loop;
        QObject::connect(window, &FormWindow::disposed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::DialogExec);
    });
}

void QtRuntime::destroyWindow(std::string_view name) {
    runOnUiThread([&] {
        if (FormWindow* window = this->window(name)) {
            forgetWindow(window);
        } else {
            warnOnce("destroyWindow: no window " + std::string(name));
        }
    });
}

FormControl* QtRuntime::findControl(ControlRef ref, const char* operation) {
    FormWindow* window = this->window(ref.window);
    FormControl* control = window != nullptr ? window->control(ref.control) : nullptr;
    if (control == nullptr) warnOnce(std::string(operation) + ": no control " + describe(ref));
    return control;
}

PropertyValue QtRuntime::getProperty(ControlRef ref, Property property) {
    return runOnUiThread([&]() -> PropertyValue {
        if (ref.control.empty()) {
            FormWindow* window = this->window(ref.window);
            if (window == nullptr) {
                warnOnce("getProperty: no window " + std::string(ref.window));
                return {};
            }
            switch (property) {
                case Property::Visible: return window->isVisible();
                case Property::Title: return toStdString(window->windowTitle());
                case Property::Icon: return window->iconBytes();
                case Property::PositionState: return window->isMinimized() ? kPositionMinimised : kPositionNormal;
                default:
                    warnOnce(std::string("getProperty: window has no ") + propertyName(property));
                    return {};
            }
        }
        FormControl* control = findControl(ref, "getProperty");
        if (control == nullptr) return {};
        PropertyValue value = readControlProperty(*control, property);
        if (std::holds_alternative<std::monostate>(value))
            warnOnce(std::string("getProperty: ") + describe(ref) + " has no " + propertyName(property));
        return value;
    });
}

void QtRuntime::setProperty(ControlRef ref, Property property, const PropertyValue& value) {
    runOnUiThread([&] {
        if (ref.control.empty()) {
            FormWindow* window = this->window(ref.window);
            if (window == nullptr) {
                warnOnce("setProperty: no window " + std::string(ref.window));
                return;
            }
            const auto* flag = std::get_if<bool>(&value);
            const auto* number = std::get_if<int>(&value);
            const auto* text = std::get_if<std::string>(&value);
            const auto* bytes = std::get_if<Bytes>(&value);
            if (property == Property::Visible && flag) {
                if (*flag) {
                    const bool justShown = !window->isVisible();
                    window->show();
                    bringForward(*window, justShown);
                } else {
                    window->hide();
                }
            } else if (property == Property::Title && text) {
                window->setWindowTitle(toQString(*text));
            } else if (property == Property::Icon && bytes) {
                window->setIconBytes(*bytes);
            } else if (property == Property::PositionState && number) {
                if (*number == kPositionMinimised) {
                    window->setWindowState(window->windowState() | Qt::WindowMinimized);
                } else {
                    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                    if (window->isVisible()) bringForward(*window, false);
                }
            } else {
                warnOnce(std::string("setProperty: window ") + std::string(ref.window) + " takes no such " +
                         propertyName(property));
            }
            return;
        }
        FormControl* control = findControl(ref, "setProperty");
        if (control == nullptr) return;
        if (const auto* text = std::get_if<std::string>(&value);
            text && (property == Property::Address || property == Property::Movie))
            traceStartupStep(std::string("set ") + propertyName(property) + " of " + std::string(ref.control), *text);
        if (!writeControlProperty(*control, property, value))
            warnOnce(std::string("setProperty: ") + describe(ref) + " takes no such " + propertyName(property));
    });
}

void QtRuntime::messageBox(std::string_view text, int flags, std::optional<std::string_view> title) {
    runOnUiThread([&] {
        const QString caption = title ? toQString(*title) : QString::fromUtf8(kDefaultMessageTitle);
        // The log keeps what the user was told, for a support request (and the end-to-end tests).
        logMessage(LogLevel::Info, "message box \"" + caption.toStdString() + "\": " + std::string(text));
        QMessageBox box(messageIcon(flags), caption, toQString(text), QMessageBox::Ok);
        // Texts can carry the site's words (a published version): never markup, never a link.
        box.setTextFormat(Qt::PlainText);
        fitAndCentre(box);
        box.setWindowModality(Qt::ApplicationModal);
        // The user's answer is an action on whose behalf the desktop lets another window come
        // forward (a refused copy hands that leave on to the running one).
        WaylandInputWatch input;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &box, [&input] { input.poll(); });
        watch.start(kInputWatchIntervalMs);
        box.exec();
        if (const quint32 serial = input.lastSerial()) lastInputSerial_ = serial;
    });
}

void QtRuntime::showNotice(std::string_view text, int flags, std::optional<std::string_view> title) {
    runOnUiThread([&] {
        const QString caption = title ? toQString(*title) : QString::fromUtf8(kDefaultMessageTitle);
        logMessage(LogLevel::Info, "notice \"" + caption.toStdString() + "\": " + std::string(text));
        // One notice of a text at a time: the same one again brings the open box forward.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* open = qobject_cast<QMessageBox*>(widget);
            if (open != nullptr && open->isVisible() && open->windowModality() == Qt::NonModal &&
                open->windowTitle() == caption && open->text() == toQString(text)) {
                open->raise();
                open->activateWindow();
                return;
            }
        }
        auto* box = new QMessageBox(messageIcon(flags), caption, toQString(text), QMessageBox::Ok);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        fitAndCentre(*box);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
}

void QtRuntime::setTrayIcon(std::string_view name, const Bytes& icon, std::optional<std::string_view> tip) {
    runOnUiThread([&] {
        if (FormWindow* window = this->window(name)) {
            // A StatusNotifierItem tray draws the menu itself: it goes out with the icon.
            QMenu* desktopMenu = nullptr;
            if (const auto menu = trayMenus_.find(name); menu != trayMenus_.end() && !icon.empty() &&
                                                         statusNotifierTrayPresent())
                desktopMenu = window->menuGroup(menu->second);
            window->setTrayIcon(icon, tip ? toQString(*tip) : QString(), desktopMenu);
        } else {
            warnOnce("setTrayIcon: no window " + std::string(name));
        }
    });
}

bool QtRuntime::isTrayAvailable() {
    return runOnUiThread([] {
        // Qt decides once a run whether its tray is a StatusNotifierItem, the first time it is
        // asked: it is asked only when one is there, so a tray host that starts later is still
        // used. On Wayland there is no other tray; on X11 Qt looks for an XEmbed tray too.
        if (!statusNotifierTrayPresent() && runsOnWayland()) return false;
        return QSystemTrayIcon::isSystemTrayAvailable();
    });
}

void QtRuntime::setTrayMenu(std::string_view name, std::string_view menuGroup) {
    runOnUiThread([&] { trayMenus_[std::string(name)] = std::string(menuGroup); });
}

bool QtRuntime::canMinimiseWindows() {
    return runOnUiThread([] { return desktopMinimisesWindows(); });
}

bool QtRuntime::notifyDesktop(std::string_view title, std::string_view text) {
    return runOnUiThread([&] { return showDesktopNotification(toQString(title), toQString(text)); });
}

void QtRuntime::popupTrayMenu(std::string_view name, std::string_view menuGroup) {
    runOnUiThread([&] {
        FormWindow* window = this->window(name);
        if (window != nullptr && window->trayMenuOnDesktop()) {
            // A tray host that asked for the menu although it has it: the desktop shows it, and a
            // menu of the program's own would be a window of its own on Wayland.
            return;
        }
        QMenu* menu = window != nullptr ? window->menuGroup(menuGroup) : nullptr;
        if (menu == nullptr) {
            warnOnce("popupTrayMenu: no menu " + std::string(name) + "." + std::string(menuGroup));
            return;
        }
        menu->popup(QCursor::pos());
        menu->activateWindow();
    });
}

void QtRuntime::openHyperlink(ControlRef ref) {
    runOnUiThread([&] {
        FormControl* control = findControl(ref, "openHyperlink");
        if (control != nullptr && control->kind == ControlKind::Hyperlink) openControlHyperlink(*control);
    });
}

std::uintptr_t QtRuntime::installSessionWatcher(std::string_view name, std::function<void(unsigned)> watcher) {
    return runOnUiThread([&]() -> std::uintptr_t {
        FormWindow* window = this->window(name);
        if (window == nullptr) {
            warnOnce("installSessionWatcher: no window " + std::string(name));
            return 0;
        }
        return qt::installSessionWatcher(window, std::move(watcher));
    });
}

void QtRuntime::simulateSessionEndRequest() {
    runOnUiThread([] { deliverSessionEndRequest(); });
}

bool QtRuntime::listenForActivation(std::function<void()> onRequest) {
    return runOnUiThread([&] {
        if (!activation_) activation_ = std::make_unique<ActivationChannel>();
        // The token comes with the request and goes with the first window the handler brings
        // forward: the desktop takes each token once.
        return activation_->listen([this, onRequest = std::move(onRequest)](const QByteArray& token) {
            logMessage(LogLevel::Info, std::string("activation request of another copy, ") +
                                           (token.isEmpty() ? "without a token" : "with a token"));
            activationToken_ = token;
            handlingActivation_ = true;
            broughtForward_ = false;
            if (onRequest) onRequest();
            handlingActivation_ = false;
            activationToken_.clear();
        });
    });
}

bool QtRuntime::requestActivation() {
    const QByteArray token = runOnUiThread([this] { return activationTokenForAnotherCopy(lastInputSerial_); });
    logMessage(LogLevel::Info, std::string("asking the running copy to come forward, ") +
                                   (token.isEmpty() ? "with no token" : "with a token") +
                                   (lastInputSerial_ != 0 ? " (the user's answer seen)" : ""));
    return ActivationChannel::request(token);
}

void QtRuntime::bringForward(FormWindow& window, bool justShown) {
    // One request of another copy asks the desktop once, with its token, however many of the
    // handler's steps show the window.
    if (handlingActivation_ && std::exchange(broughtForward_, true)) {
        window.raise();
        return;
    }
    qt::bringForward(window, std::exchange(activationToken_, QByteArray()), justShown);
}

void QtRuntime::postToUiThread(std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void QtRuntime::registerExitHook(std::function<void()> hook) {
    const std::lock_guard lock(exitMutex_);
    exitHook_ = std::move(hook);
}

void QtRuntime::runExitHookOnce() {
    if (exitHookRan_.exchange(true)) return;
    logMessage(LogLevel::Info, "program end: running the exit hook");
    std::function<void()> hook;
    {
        const std::lock_guard lock(exitMutex_);
        hook = exitHook_;
    }
    if (hook) hook();
}

void QtRuntime::shutdown() {
    runExitHookOnce();
    runOnUiThread([this] {
        startWindowGone_ = true;
        if (mainLoop_) mainLoop_->quit();
        // The windows first (their web views go with them), then the web profile, which writes
        // its cookies to disk as it goes.
        windows_.clear();
        for (const QPointer<FormWindow>& window : allWindows_) {
            if (window) {
                window->setClosingAllowed();
                delete window.data();
            }
        }
        allWindows_.clear();
        shutdownWebEnvironment();
    });
}

void QtRuntime::endProgram(int exitCode) {
    // The first request decides the code; a later one (from inside the exit hook, or from another
    // thread meanwhile) only finishes the same end.
    if (!ending_.exchange(true)) {
        endCode_ = exitCode;
        // Should the teardown ever hang (web engine threads), the process still ends.
        std::thread([this] {
            std::this_thread::sleep_for(kTeardownLimit);
            logMessage(LogLevel::Error, "teardown took too long; ending now");
            std::fflush(nullptr);
            std::_Exit(endCode_);
        }).detach();
    }
    shutdown();
    std::fflush(nullptr);
    // No static destructors: Qt's and WebEngine's global teardown is what hangs, and everything the
    // program must keep (files, cookies) is already written.
    std::_Exit(endCode_);
}

void QtRuntime::warnOnce(const std::string& what) {
    if (warned_.insert(what).second) logMessage(LogLevel::Warning, what);
}

}  // namespace qm::qt
