/*
 * Puts its own procedure in front of a window's native one, so that a watcher sees each message
 * code before the replaced procedure handles the message. A map keyed by window handle holds both
 * and links installation, message handling and the session-end report.
 */
#include <map>

#include <windows.h>

#include <QWidget>

#include "platform/qt/runtime/session_watcher.h"
#include "platform/window_runtime.h"

namespace qm::qt {
namespace {

static_assert(WM_QUERYENDSESSION == kQueryEndSession, "the watcher reports the system's own message code");

struct Subclass {
    WNDPROC previous = nullptr;
    SessionWatcher watcher;
};

std::map<HWND, Subclass>& subclasses() {
    static std::map<HWND, Subclass> installed;
    return installed;
}

// Tells the watcher about every message, then passes the message on unchanged.
LRESULT CALLBACK sessionWatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto found = subclasses().find(window);
    if (found == subclasses().end()) return DefWindowProcW(window, message, wParam, lParam);
    // Taken before the watcher runs, so forwarding does not read the map entry again.
    const WNDPROC previous = found->second.previous;
    if (found->second.watcher) found->second.watcher(message);
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace

std::uintptr_t installSessionWatcher(QWidget* window, SessionWatcher watcher) {
    if (window == nullptr) return 0;
    const HWND handle = reinterpret_cast<HWND>(window->winId());
    auto& entry = subclasses()[handle];
    entry.watcher = std::move(watcher);
    // A second install only swaps the watcher: subclassing again would record sessionWatchProc as
    // its own predecessor, and forwarding would never end.
    if (entry.previous != nullptr) return reinterpret_cast<std::uintptr_t>(entry.previous);  // already installed
    const LONG_PTR previous =
        SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&sessionWatchProc));
    entry.previous = reinterpret_cast<WNDPROC>(previous);
    return static_cast<std::uintptr_t>(previous);
}

void deliverSessionEndRequest() {
    for (const auto& [handle, entry] : subclasses()) {
        // Returns once the window has handled the message; the answer is ignored.
        SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    }
}

}  // namespace qm::qt
