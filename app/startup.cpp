#include "app/startup.h"

#include <array>
#include <vector>

#include "core/text_utils.h"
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

struct Banner {
    std::string_view fileName;
    std::string_view sitePath;
    std::string_view player;
};

constexpr std::array<Banner, 2> kBanners{{
    {"top.swf", "/guanggao/top.swf", mainwin::kWideBanner},
    {"top1.swf", "/guanggao/top1.swf", mainwin::kSmallBanner},
}};

// Both banners are fetched at the same time; each is then written next to the program (empty when
// the fetch failed) and played from there, the wide one first.
void showBanners(Client& client) {
    Runtime& rt = client.runtime;
    const std::string runDirectory = rt.getRunDirectory();
    std::vector<std::string> addresses;
    for (const Banner& banner : kBanners) addresses.push_back(client.siteAddress(banner.sitePath));
    const std::vector<Bytes> bodies = rt.httpGetAll(addresses);
    for (std::size_t i = 0; i < kBanners.size(); ++i) {
        const std::string path = client.pathIn(runDirectory, kBanners[i].fileName);
        rt.writeFile(path, i < bodies.size() ? bodies[i] : Bytes{});
        rt.setProperty({mainwin::kWindow, kBanners[i].player}, Property::Movie, path);
    }
}

}  // namespace

void onMainWindowCreated(Client& client) {
    startupUpdateCheck(client);
    client.state.lockFilePath = lockFilePath(client);
    takeSingleInstanceGuard(client);
    installSessionWatcher(client);
    showBanners(client);
    client.runtime.setProperty({mainwin::kWindow, mainwin::kMainBrowser}, Property::Address,
                               client.siteAddress("/Index1.asp"));
}

}  // namespace qm
