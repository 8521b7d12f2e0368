#pragma once
// platform/qt/window/: the form windows, their controls and keyboard, and what screen readers see.
//
// A top-level window built from a FormDecl: title, outer size, stored position, border, icon, the
// menu bar and every control in declaration order. Controls are placed relative to their parent
// control; controls of the window itself are placed in the client area below the menu bar.
// Later siblings lie above earlier ones (widget creation order).
//
// Outer size: the declared size includes the window manager's frame. The window first takes the
// whole declared size as its client size (right where no window manager draws a frame, for example
// on a bare X server); once it is shown and the frame is known, the client size shrinks by the frame
// so that the outer size is the declared one.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "platform/bytes.h"
#include "platform/form.h"
#include "platform/qt/window/form_control.h"
#include "platform/window_runtime.h"

class QMenu;
class QMenuBar;
class QSystemTrayIcon;

namespace qm::qt {

class FormWindow : public QWidget {
    Q_OBJECT
public:
    // Receives every event of the window and its controls; the answer decides a close query.
    using EventFn = std::function<bool(const Event&)>;

    FormWindow(const FormDecl& form, EventFn onEvent);
    ~FormWindow() override;

    const std::string& name() const { return name_; }
    QSize declaredOuterSize() const { return outerSize_; }
    QWidget* clientArea() const { return clientArea_; }
    QMenuBar* menuBar() const { return menuBar_; }
    FormControl* control(std::string_view name) const;
    const std::vector<std::unique_ptr<FormControl>>& controls() const { return controls_; }
    // A menu group by caption, whether shown in the menu bar or kept hidden for pop-ups.
    QMenu* menuGroup(std::string_view caption) const;

    const Bytes& iconBytes() const { return iconBytes_; }
    void setIconBytes(Bytes bytes);

    // Shows, replaces or (with empty bytes) removes this window's notification-area icon. A
    // desktopMenu goes out with the icon for the desktop to draw (a StatusNotifierItem's DBusMenu);
    // without one the icon reports a right click and the program pops its own menu.
    void setTrayIcon(const Bytes& icon, const QString& tip, QMenu* desktopMenu = nullptr);
    bool trayMenuOnDesktop() const;
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

    // Sends an event of the window or of one of its controls; no event leaves a disposed window.
    bool raiseEvent(std::string_view source, EventKind kind, int a = 0, int b = 0, int c = 0);

    // Ends the window's life without a close query: timers stop, the tray icon goes, the window
    // hides and is deleted once control returns to the event loop. Emits disposed() once.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // Lets a close request through without asking (used at program end).
    void setClosingAllowed() { closingAllowed_ = true; }

signals:
    // A close request was allowed: the window is going away.
    void closeAccepted();
    void disposed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // Tab and Shift+Tab go round the controls in reading order (window_keyboard.h).
    bool focusNextPrevChild(bool next) override;

private:
    void buildMenu(std::span<const MenuEntry> menu);
    void buildControls(const std::vector<ControlDecl>& controls);
    void fitOuterSize();

    std::string name_;
    EventFn onEvent_;
    QSize outerSize_;
    Border border_ = Border::Fixed;
    QMenuBar* menuBar_ = nullptr;
    QWidget* clientArea_ = nullptr;
    std::vector<std::unique_ptr<FormControl>> controls_;
    std::map<std::string, FormControl*, std::less<>> byName_;
    std::map<std::string, QMenu*, std::less<>> menuGroups_;
    Bytes iconBytes_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QMargins appliedFrame_;
    bool sized_ = false;
    bool disposed_ = false;
    bool closingAllowed_ = false;
};

}  // namespace qm::qt
