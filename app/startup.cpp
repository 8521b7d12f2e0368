#include "app/startup.h"

#include "app/text_utils.h"
#include "ui/main_window_names.h"
#include "ui/tray_and_closing.h"
#include "update/update_check.h"

namespace qm {
namespace {

void refuseSecondCopy(Client& client) {
    client.runtime.messageBox(kAlreadyRunningMessage, kMessageBoxPlain);
    client.runtime.endProgram(0);
}

std::string lockFilePath(Client& client) {
    std::string windowsDirectory = client.runtime.readEnvironment("windir");
    if (windowsDirectory.empty()) windowsDirectory = client.runtime.getWindowsDirectoryFallback();
    return client.pathIn(client.pathIn(windowsDirectory, "Temp"), "test.tmp");
}

// The single-instance guard: the lock file, held open and locked for the life of the process.
// Another copy's delete of a held file fails, so a file that can be deleted was left by a copy
// that is gone.
void takeSingleInstanceGuard(Client& client) {
    Runtime& rt = client.runtime;
    AppState& state = client.state;
    if (rt.fileExists(state.lockFilePath) && !rt.deleteFile(state.lockFilePath)) refuseSecondCopy(client);
    rt.writeFile(state.lockFilePath, state.lockFileContent);
    state.lockFileNumber = rt.openFile(state.lockFilePath);
    // Two copies started at the same moment can both get past the delete; the lock decides which
    // one runs. A file that could not be opened at all leaves the client running unguarded.
    if (state.lockFileNumber != 0 && !rt.lockFile(state.lockFileNumber, 0, 0)) refuseSecondCopy(client);
}

void showBanner(Client& client, std::string_view fileName, std::string_view sitePath, std::string_view player) {
    Runtime& rt = client.runtime;
    const std::string runDirectory = rt.getRunDirectory();
    rt.writeFile(client.pathIn(runDirectory, fileName), rt.httpGet(client.siteAddress(sitePath)));
    rt.setProperty({mainwin::kWindow, player}, Property::Movie, client.pathIn(runDirectory, fileName));
}

}  // namespace

void onMainWindowCreated(Client& client) {
    startupUpdateCheck(client);
    client.state.lockFilePath = lockFilePath(client);
    takeSingleInstanceGuard(client);
    installSessionWatcher(client);
    showBanner(client, "top.swf", "/guanggao/top.swf", mainwin::kWideBanner);
    showBanner(client, "top1.swf", "/guanggao/top1.swf", mainwin::kSmallBanner);
    client.runtime.setProperty({mainwin::kWindow, mainwin::kMainBrowser}, Property::Address,
                               client.siteAddress("/Index1.asp"));
}

}  // namespace qm
