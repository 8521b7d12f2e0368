#pragma once
// Tray residence, closing and session end. Closing MainWindow hides it to the tray; only after
// the desktop session has been asked to end does a close request really close it.
#include "core/client.h"

namespace qm {

bool onMainWindowCloseQuery(Client& client);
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
