#pragma once
// What the runtime asks of the desktop over the session bus: whether a StatusNotifierItem tray is
// there, and desktop notifications.
#include <QString>

namespace qm::qt {

// True when a StatusNotifierWatcher runs on the session bus with a host registered: the tray Qt
// then uses is a StatusNotifierItem, whose menu the desktop draws (DBusMenu). Asked anew each time.
bool statusNotifierTrayPresent();

// Shows a notification through org.freedesktop.Notifications, replacing this program's previous
// one; false when no notification service answers (within a bounded wait).
bool showDesktopNotification(const QString& title, const QString& text);

// True where the desktop session is known to act on a request to minimise a window: every X11
// window manager, and on Wayland the desktops whose compositors minimise (GNOME, Plasma and the
// other floating desktops). Tiling compositors (sway and the like) and unknown ones keep it.
bool desktopMinimisesWindows();

}  // namespace qm::qt
