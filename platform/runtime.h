#pragma once
// The GUI and system runtime as the behaviour layer sees it. The Qt runtime (platform/qt) implements
// it for real; tests/support has a recording fake. Texts are UTF-8 std::string; an absent text is
// the empty string. Paths are native paths.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
};

struct Event {
    std::string_view window;
    std::string_view source;  // control name, menu item caption, or empty for the window itself
    EventKind kind = EventKind::Created;
    int a = 0, b = 0, c = 0;
};

// Receives every event of every loaded window on the UI thread. The result answers a close query
// (true: the window may close); it is ignored for every other event.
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

// Window mode for runCommand.
inline constexpr int kCommandHidden = 1;

// Message code the session watcher reports when the desktop session is about to end.
inline constexpr unsigned kQueryEndSession = 17;

enum class SignatureVerdict {
    Valid,
    Unreadable,      // missing, truncated or malformed file
    Unsigned,
    Tampered,        // image hash does not match the signed digest, or the signature does not verify
    Untrusted,       // chain does not end at a shipped trust anchor (self-signed included)
    WrongSigner,     // signer subject differs from the expected one
    NoTrustAnchors,  // this installation carries no publisher certificate: nothing can be trusted
};

enum class ScriptDialect {
    WindowsBatch,  // "5update.bat", in the console's code page (textToBytes), run by the command interpreter
    PosixShell,    // no script: a Windows installer never replaces this native client
};

class Runtime {
public:
    virtual ~Runtime() = default;

    // Events and windows
    virtual void setEventSink(EventSink sink) = 0;
    virtual void loadStartWindow(const FormDecl& form) = 0;  // creates it, raises Created
    virtual void runMessageLoop() = 0;                       // until the start window is gone
    virtual void loadWindow(const FormDecl& form, bool modal = true) = 0;  // modal: returns once closed
    virtual void destroyWindow(std::string_view window) = 0;              // no close query
    virtual PropertyValue getProperty(ControlRef ref, Property property) = 0;
    virtual void setProperty(ControlRef ref, Property property, const PropertyValue& value) = 0;
    virtual void messageBox(std::string_view text, int flags, std::optional<std::string_view> title = {}) = 0;
    // An empty icon removes the window's tray icon; a tip of nullopt means none.
    virtual void setTrayIcon(std::string_view window, const Bytes& icon, std::optional<std::string_view> tip = {}) = 0;
    // False where the desktop has no notification area: a window hidden to the tray would be lost.
    virtual bool isTrayAvailable() = 0;
    virtual void popupTrayMenu(std::string_view window, std::string_view menuGroup) = 0;
    virtual void openHyperlink(ControlRef hyperlink) = 0;
    virtual std::uintptr_t getWindowHandle(std::string_view window) = 0;
    // Installs the session watcher on the window: it is called with every message code the watcher
    // sees (kQueryEndSession when the session is ending) before the message is passed on unchanged.
    // Returns the replaced native window procedure (0 where the platform has none).
    virtual std::uintptr_t installSessionWatcher(std::string_view window, std::function<void(unsigned)> watcher) = 0;
    // Runs the task on the UI thread, after the current handler (callable from any thread).
    virtual void postToUiThread(std::function<void()> task) = 0;
    virtual void registerExitHook(std::function<void()> hook) = 0;
    // Runs the exit hook once, then ends the process with the code. Never returns.
    [[noreturn]] virtual void endProgram(int exitCode) = 0;

    // System
    virtual Bytes httpGet(std::string_view url) = 0;  // empty on any failure; bounded timeouts
    // Several GETs at the same time; the bodies in the order of the addresses. Each as httpGet.
    virtual std::vector<Bytes> httpGetAll(const std::vector<std::string>& urls) = 0;
    virtual bool writeFile(std::string_view path, const Bytes& bytes) = 0;
    // Creates a new file and writes it whole: false (and no file left) when the path already names
    // anything, a link included, or when any byte cannot be written.
    virtual bool writeNewFile(std::string_view path, const Bytes& bytes) = 0;
    // Gives a file another name in the same directory, replacing a file (or link) of that name.
    virtual bool renameFile(std::string_view from, std::string_view to) = 0;
    virtual bool fileExists(std::string_view path) = 0;
    virtual bool deleteFile(std::string_view path) = 0;  // fails while another process holds the file
    // True when another process holds the file now (a running copy's lock file), as opposed to a
    // file that only cannot be deleted.
    virtual bool isFileHeld(std::string_view path) = 0;
    virtual int openFile(std::string_view path) = 0;     // file number, 0 on failure; open until exit
    // True only when this process now holds the lock and the locked file is still the one at the path
    // it was opened from (another copy may have deleted and re-created it in between).
    virtual bool lockFile(int fileNumber, std::int64_t position, std::int64_t length) = 0;
    // An exclusive lock of its own on the file at path (created when missing, never through a link),
    // for work that only one copy of the client may do at a time. Returns a lock number > 0; 0 when
    // another process holds it; -1 when it cannot be taken (no right to create it, a link, a
    // directory). releaseLock gives it back; the end of the process does too.
    virtual int takeLock(std::string_view path) = 0;
    virtual void releaseLock(int lockNumber) = 0;
    virtual std::string readIniValue(std::string_view path, std::string_view section, std::string_view key,
                                     std::string_view defaultValue = {}) = 0;
    virtual std::string readEnvironment(std::string_view name) = 0;
    virtual std::string getRunDirectory() = 0;  // no trailing separator
    virtual std::string getCurrentDirectory() = 0;
    // The directory the program file lies in, exactly as the system names it; empty when that name
    // cannot be held as text without change.
    virtual std::string getProgramDirectory() = 0;
    // No directory part; empty when the name cannot be held as text without change (bytes that are
    // not UTF-8, a name that would come back as another file's name).
    virtual std::string getExeFileName() = 0;
    virtual long getProcessId() = 0;
    // What stands in for the Windows directory when "windir" is unset: on Windows the empty text
    // (the root of the current drive), elsewhere a per-user directory that holds a "Temp" folder.
    virtual std::string getWindowsDirectoryFallback() = 0;
    // A per-user directory for the lock file, used when the shared one cannot hold a lock.
    virtual std::string getUserLockDirectory() = 0;
    // A diagnostic for whoever reads the program's log; the user sees nothing.
    virtual void logWarning(std::string_view text) = 0;
    virtual ScriptDialect scriptDialect() = 0;  // how the replacement script is written and run
    virtual char pathSeparator() = 0;
    // The text in the code page the command interpreter reads batch files in (GBK on a Chinese
    // Windows, the console's OEM code page on any Windows, GBK elsewhere), no terminator; empty
    // when a character has no code there.
    virtual Bytes textToBytes(std::string_view text) = 0;
    virtual double roundNumber(double value, int decimals) = 0;
    virtual int runCommand(std::string_view commandLine, bool wait, int windowMode) = 0;
    virtual std::string copyText(std::string_view text) = 0;
    // True when the trust anchors file (relative: looked up beside the program, then in the installed
    // data directory) holds at least one certificate.
    virtual bool hasTrustAnchors(std::string_view trustAnchorsPemPath) = 0;
    virtual SignatureVerdict verifyCodeSignature(std::string_view path, std::string_view expectedSigner,
                                                 std::string_view trustAnchorsPemPath) = 0;
};

}  // namespace qm
