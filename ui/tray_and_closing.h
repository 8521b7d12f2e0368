#pragma once
// Tray residence, closing and session end. Closing MainWindow hides it to the tray; only after
// the desktop session has been asked to end does a close request really close it. Without a
// notification area the window stays reachable: minimised where the desktop minimises windows,
// kept as it is elsewhere, and the user is told how to end the program.
#include <string_view>

#include "core/client.h"

namespace qm {

bool onMainWindowCloseQuery(Client& client);
// What the user is told when a close leaves the window without a notification area to go to:
// minimised (said once a run), or kept where the desktop does not minimise (said at every close,
// since nothing else shows that the close was seen).
inline constexpr std::string_view kNoTrayMinimisedNotice =
    "没有通知区域，窗口已最小化，程序仍在运行。要退出程序，请选择“文件”菜单中的“退出程序”。";
inline constexpr std::string_view kNoTrayKeptNotice =
    "没有通知区域，关闭窗口不会结束程序，窗口保留在屏幕上。要退出程序，请选择“文件”菜单中的“退出程序”。";

void hideToTray(Client& client);
void restoreFromTray(Client& client);
void onTrayEvent(Client& client, int code);
void onTrayRestoreMenuItem(Client& client);
void onTrayExitMenuItem(Client& client);
void onExitProgramMenuItem(Client& client);

// Sees every message of MainWindow before it is passed on unchanged; notes a session end.
void sessionWatchProc(Client& client, unsigned message);
// Installs sessionWatchProc on MainWindow and keeps the replaced window procedure.
void installSessionWatcher(Client& client);

}  // namespace qm
