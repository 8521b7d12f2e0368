/*
 * Decides whether the main window hides, returns or really goes away. A close request is refused
 * and becomes hideToTray unless sessionWatchProc has noted a session end, so installSessionWatcher
 * has to run before that message arrives. The tray's exit entry destroys the window, while the
 * program's exit entry removes the icon and ends the program.
 */
#include "ui/tray_and_closing.h"

#include "ui/main_window_names.h"

namespace qm {
namespace {

// The empty control name addresses the window itself.
const ControlRef kMainWindow{mainwin::kWindow, {}};

}  // namespace

bool onMainWindowCloseQuery(Client& client) {
    if (client.state.sessionEnding != 0) return true;
    hideToTray(client);
    return false;
}

void hideToTray(Client& client) {
    WindowRuntime& rt = client.runtime;
    if (!rt.isTrayAvailable()) {
        // Without a notification area a hidden window could never be found again: minimise it.
        rt.setProperty(kMainWindow, Property::PositionState, kPositionMinimised);
        return;
    }
    rt.setProperty(kMainWindow, Property::Visible, false);
    const Bytes icon = asBytes(rt.getProperty(kMainWindow, Property::Icon));
    const std::string title = asText(rt.getProperty(kMainWindow, Property::Title));
    rt.setTrayIcon(mainwin::kWindow, icon, title);
}

void restoreFromTray(Client& client) {
    WindowRuntime& rt = client.runtime;
    rt.setProperty(kMainWindow, Property::Visible, true);
    // Visible alone would not bring back a window that hideToTray had minimised for want of a
    // tray.
    rt.setProperty(kMainWindow, Property::PositionState, kPositionNormal);
    // An empty icon with no title takes the tray icon away.
    rt.setTrayIcon(mainwin::kWindow, Bytes{}, std::nullopt);
}

void onTrayEvent(Client& client, int code) {
    if (code == kTrayCodeRestore) {
        restoreFromTray(client);
    } else if (code == kTrayCodeMenu) {
        client.runtime.popupTrayMenu(mainwin::kWindow, mainwin::kTrayMenuGroup);
    }
}

void onTrayRestoreMenuItem(Client& client) { restoreFromTray(client); }

void onTrayExitMenuItem(Client& client) { client.runtime.destroyWindow(mainwin::kWindow); }

void onExitProgramMenuItem(Client& client) {
    client.runtime.setTrayIcon(mainwin::kWindow, Bytes{}, std::nullopt);
    client.runtime.endProgram(0);
}

void sessionWatchProc(Client& client, unsigned message) {
    // Set at the query, so that a close request arriving afterwards is let through.
    if (message == kQueryEndSession) client.state.sessionEnding = 1;
}

void installSessionWatcher(Client& client) {
    // The lambda holds client by reference, so client must outlive the watcher.
    client.state.previousWindowProc = client.runtime.installSessionWatcher(
        mainwin::kWindow, [&client](unsigned message) { sessionWatchProc(client, message); });
}

}  // namespace qm
