#pragma once
// The window side of the runtime: windows built from their forms, events delivered on the UI
// thread, properties, message boxes, the tray, the session watcher and the program's lifetime.
// The Qt runtime (platform/qt) implements it for real; tests/support has a recording fake. Texts
// are UTF-8 std::string; an absent text is the empty string.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bytes.h"
#include "platform/form.h"

namespace qm {

// Addresses a window (control empty) or one of its controls by the names of its form.
struct ControlRef {
    std::string_view window;
    std::string_view control;  // empty: the window itself
};

enum class Property {
    Visible,        // bool: window, group box, any control
    Title,          // text: window
    Icon,           // Bytes: window (the .ico file bytes)
    PositionState,  // int: window, kPositionNormal or kPositionMinimised
    Caption,        // text: label, button, hyperlink
    Address,        // text: browser (writing navigates), hyperlink
    Movie,          // text: Flash player, a local file path or a site address (writing plays it)
    CurrentGroup,   // int: roll-up menu
    CurrentItem,    // int: roll-up menu, -1 when no item is current
    Position,       // int: progress bar, shown clamped to 0..100
    LoadFailed,     // bool, read only: browser, Flash player; the last page or movie could not be loaded
};

inline const char* propertyName(Property property) {
    switch (property) {
        case Property::Visible: return "Visible";
        case Property::Title: return "Title";
        case Property::Icon: return "Icon";
        case Property::PositionState: return "PositionState";
        case Property::Caption: return "Caption";
        case Property::Address: return "Address";
        case Property::Movie: return "Movie";
        case Property::CurrentGroup: return "CurrentGroup";
        case Property::CurrentItem: return "CurrentItem";
        case Property::Position: return "Position";
        case Property::LoadFailed: return "LoadFailed";
    }
    return "?";
}

using PropertyValue = std::variant<std::monostate, bool, int, std::string, Bytes>;

inline bool asBool(const PropertyValue& v) { return std::holds_alternative<bool>(v) && std::get<bool>(v); }
inline int asInt(const PropertyValue& v) { return std::holds_alternative<int>(v) ? std::get<int>(v) : 0; }
inline std::string asText(const PropertyValue& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}
inline Bytes asBytes(const PropertyValue& v) { return std::holds_alternative<Bytes>(v) ? std::get<Bytes>(v) : Bytes(); }

enum class EventKind {
    Created,         // window: all controls exist, before the first user input
    CloseQuery,      // window: the sink's answer decides whether it may close
    TrayEvent,       // window: a = operation code (kTrayCodeRestore, kTrayCodeMenu, anything else)
    Clicked,         // button
    MousePressed,    // label / picture box: left button down; a, b = position, c = modifiers
    ToolbarClicked,  // toolbar: a = entry index, separators counted
    ItemClicked,     // roll-up menu: a = group, b = item
    Timer,           // timer tick
    MenuSelected,    // menu item: source = the item's caption
    PlayingQuery,    // browser / Flash player: the sink's answer tells whether what it shows plays
                     // for the user now (the music or TV); such a page keeps playing while its window
                     // is hidden or minimised, whatever it sounds like at that moment
};

struct Event {
    std::string_view window;
    std::string_view source;  // control name, menu item caption, or empty for the window itself
    EventKind kind = EventKind::Created;
    int a = 0, b = 0, c = 0;
};

// Receives every event of every loaded window on the UI thread. The result answers a close query
// (true: the window may close) and a playing query (true: it plays); it is ignored for every other
// event.
using EventSink = std::function<bool(const Event&)>;

// Values of Property::PositionState.
inline constexpr int kPositionNormal = 0;
inline constexpr int kPositionMinimised = 1;

// Operation codes of a TrayEvent: what a pointer action on the tray icon asks for. Any other code
// (e.g. a middle click) asks for nothing.
inline constexpr int kTrayCodeRestore = 2;
inline constexpr int kTrayCodeMenu = 3;

// Message box flags, as the Win32 styles they stand for: a button set in the low bits or-ed with
// one icon in kMessageBoxIconBits. Every box shows an OK button alone.
inline constexpr int kMessageBoxPlain = 0;  // OK button, no icon
inline constexpr int kMessageBoxIconError = 0x10;
inline constexpr int kMessageBoxIconQuestion = 0x20;
inline constexpr int kMessageBoxIconWarning = 0x30;
inline constexpr int kMessageBoxInformation = 0x40;  // the information icon
inline constexpr int kMessageBoxIconBits = 0xF0;

// The icon a message box's flags ask for.
enum class MessageBoxIcon { None, Error, Question, Warning, Information };
inline MessageBoxIcon messageBoxIcon(int flags) {
    switch (flags & kMessageBoxIconBits) {
        case kMessageBoxIconError: return MessageBoxIcon::Error;
        case kMessageBoxIconQuestion: return MessageBoxIcon::Question;
        case kMessageBoxIconWarning: return MessageBoxIcon::Warning;
        case kMessageBoxInformation: return MessageBoxIcon::Information;
        default: return MessageBoxIcon::None;
    }
}

// Message code the session watcher reports when the desktop session is about to end: the Windows
// message's own number, which the watchers of the other systems report as well.
inline constexpr unsigned kQueryEndSession = 17;

class WindowRuntime {
public:
    virtual ~WindowRuntime() = default;

    virtual void setEventSink(EventSink sink) = 0;
    virtual void loadStartWindow(const FormDecl& form) = 0;  // creates it, raises Created
    virtual void runMessageLoop() = 0;                       // until the start window is gone
    virtual void loadWindow(const FormDecl& form, bool modal = true) = 0;  // modal: returns once closed
    virtual void destroyWindow(std::string_view window) = 0;              // no close query
    virtual PropertyValue getProperty(ControlRef ref, Property property) = 0;
    virtual void setProperty(ControlRef ref, Property property, const PropertyValue& value) = 0;
    virtual void messageBox(std::string_view text, int flags, std::optional<std::string_view> title = {}) = 0;
    // The same box without waiting: it is shown and the caller goes on at once; the other windows
    // stay usable, and the box closes with its OK button.
    virtual void showNotice(std::string_view text, int flags, std::optional<std::string_view> title = {}) = 0;
    // An empty icon removes the window's tray icon; a tip of nullopt means none.
    virtual void setTrayIcon(std::string_view window, const Bytes& icon, std::optional<std::string_view> tip = {}) = 0;
    // False where the desktop has no notification area: a window hidden to the tray would be lost.
    virtual bool isTrayAvailable() = 0;
    virtual void popupTrayMenu(std::string_view window, std::string_view menuGroup) = 0;
    // Names the menu group of the window's tray icon. Where the desktop draws tray menus itself
    // (a StatusNotifierItem tray: the menu goes out over DBusMenu) it shows that menu and raises
    // no kTrayCodeMenu; elsewhere the handler pops it up with popupTrayMenu.
    virtual void setTrayMenu(std::string_view window, std::string_view menuGroup) = 0;
    // False where the desktop ignores a request to minimise a window (some tiling compositors):
    // a window minimised there stays as it was.
    virtual bool canMinimiseWindows() = 0;
    // Shows a desktop notification (org.freedesktop.Notifications on Linux); a later one of this
    // program replaces it. False where the desktop has no notification service: nothing was shown.
    virtual bool notifyDesktop(std::string_view title, std::string_view text) = 0;
    virtual void openHyperlink(ControlRef hyperlink) = 0;
    // Installs the session watcher on the window: it is called with every message code the watcher
    // sees (kQueryEndSession when the session is ending) before the message is passed on unchanged.
    // Returns the replaced native window procedure (0 where the platform has none).
    virtual std::uintptr_t installSessionWatcher(std::string_view window, std::function<void(unsigned)> watcher) = 0;
    // The channel between copies of the program run by the same user, which no other account can
    // reach. listenForActivation: from now on, a request of another copy runs onRequest on the UI
    // thread; false when the channel cannot be opened. requestActivation: asks the copy that
    // listens; true once it has taken the request (waits a bounded time, at most about two seconds).
    virtual bool listenForActivation(std::function<void()> onRequest) = 0;
    virtual bool requestActivation() = 0;
    // Runs the task on the UI thread, after the current handler (callable from any thread).
    virtual void postToUiThread(std::function<void()> task) = 0;
    virtual void registerExitHook(std::function<void()> hook) = 0;
    // Runs the exit hook once, then ends the process with the code. Never returns.
    [[noreturn]] virtual void endProgram(int exitCode) = 0;
};

}  // namespace qm
