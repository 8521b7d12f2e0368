// Windows has no session bus: its tray is the shell's own notification area (Qt's), it has no
// StatusNotifierItem tray and no org.freedesktop.Notifications, and its windows minimise.
#include "platform/qt/runtime/desktop_bus.h"

namespace qm::qt {

bool statusNotifierTrayPresent() { return false; }

bool showDesktopNotification(const QString&, const QString&) { return false; }

bool desktopMinimisesWindows() { return true; }

}  // namespace qm::qt
