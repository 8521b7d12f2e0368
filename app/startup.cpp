#include "app/startup.h"

#include <array>
#include <vector>

#include "core/network_budget.h"
#include "core/text_utils.h"
#include "ui/main_window_names.h"
#include "ui/tray_and_closing.h"
#include "update/update_check.h"

namespace qm {
namespace {

// The running copy is told to bring its window to the front once the user has read the message.
void refuseSecondCopy(Client& client) {
    client.runtime.messageBox(kAlreadyRunningMessage, kMessageBoxPlain);
    client.runtime.requestActivation();
    client.runtime.endProgram(0);
}

constexpr std::string_view kLockFileName = "test.tmp";

std::string lockFilePath(Client& client) {
    std::string windowsDirectory = client.runtime.readEnvironment("windir");
    if (windowsDirectory.empty()) windowsDirectory = client.runtime.getWindowsDirectoryFallback();
    return client.pathIn(client.pathIn(windowsDirectory, "Temp"), kLockFileName);
}

enum class GuardAttempt {
    Taken,              // this copy holds the lock file at the path
    HeldByRunningCopy,  // another copy holds it: this one must not run
    Unavailable,        // no lock can be taken there: a missing or read-only directory, a directory
                        // or a link at the path, a path too long, a file another account left
};

// One attempt at the lock file at `path`: a file that exists is deleted first (a file that can be
// deleted was left by a copy that is gone), then the file is created, kept open and locked.
GuardAttempt takeGuardAt(Client& client, const std::string& path) {
    SystemServices& rt = client.runtime;
    AppState& state = client.state;
    state.lockFilePath = path;
    if (rt.fileExists(path) && !rt.deleteFile(path))
        return rt.isFileHeld(path) ? GuardAttempt::HeldByRunningCopy : GuardAttempt::Unavailable;
    if (!rt.writeFile(path, Bytes{})) return GuardAttempt::Unavailable;  // the lock file is created empty
    // A file just written that cannot be opened was deleted by another copy in the meantime (or, on
    // older Windows, left delete-pending by it): that copy runs, so this one must not.
    const int fileNumber = rt.openFile(path);
    if (fileNumber == 0) return GuardAttempt::HeldByRunningCopy;
    // Two copies started at the same moment can both get past the delete; the lock decides which
    // one runs.
    if (!rt.lockFile(fileNumber, 0, 0)) return GuardAttempt::HeldByRunningCopy;
    state.lockFileNumber = fileNumber;
    return GuardAttempt::Taken;
}

// The single-instance guard: the lock file, held open and locked for the life of the process, in
// the Windows temporary directory, or in the per-user lock directory when no lock can be taken
// there. Only when neither place can hold one does the client run unguarded, with a warning.
void takeSingleInstanceGuard(Client& client) {
    SystemServices& rt = client.runtime;
    const std::string shared = lockFilePath(client);
    std::string tried = shared;
    GuardAttempt attempt = takeGuardAt(client, shared);
    if (attempt == GuardAttempt::Unavailable) {
        const std::string perUser = client.pathIn(rt.getUserLockDirectory(), kLockFileName);
        if (perUser != shared) {
            tried += ", " + perUser;
            attempt = takeGuardAt(client, perUser);
        }
    }
    switch (attempt) {
        case GuardAttempt::Taken:
            // A later copy, refused, asks this one to show its window (from the tray if need be).
            if (!client.runtime.listenForActivation([&client] { restoreFromTray(client); }))
                rt.logWarning("single-instance guard: a later copy cannot bring this window to the front");
            return;
        case GuardAttempt::HeldByRunningCopy:
            refuseSecondCopy(client);
            return;
        case GuardAttempt::Unavailable:
            client.state.lockFilePath = shared;
            rt.logWarning("single-instance guard: no lock file could be taken (" + tried +
                          "); running without it, so another copy will not be refused");
            return;
    }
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
// the fetch failed or missed the deadline) and played from there, the wide one first. A banner that
// could not be written is not played: whatever lies under its name was not written by this start
// (another account's file, or an old one).
void showBanners(Client& client, NetworkBudget& network) {
    Runtime& rt = client.runtime;
    const std::string runDirectory = rt.getRunDirectory();
    std::vector<std::string> addresses;
    for (const Banner& banner : kBanners) addresses.push_back(client.siteAddress(banner.sitePath));
    const std::vector<Bytes> bodies =
        network.wait([&](NetworkDeadline deadline) { return rt.httpGetAll(addresses, deadline); });
    for (std::size_t i = 0; i < kBanners.size(); ++i) {
        const std::string path = client.pathIn(runDirectory, kBanners[i].fileName);
        if (!rt.writeFile(path, i < bodies.size() ? bodies[i] : Bytes{})) {
            rt.logWarning("banner: " + path + " could not be written; it is not played");
            continue;
        }
        rt.setProperty({mainwin::kWindow, kBanners[i].player}, Property::Movie, path);
    }
}

}  // namespace

void onMainWindowCreated(Client& client) {
    // A slow site still gets its turn, but the fetches of the start-up together keep the window
    // waiting on the network for no longer than this, whatever the site does. Time the user spends
    // in the update window is not waiting on the network.
    NetworkBudget network(client.runtime, kStartupNetworkTime);
    startupUpdateCheck(client, network);
    takeSingleInstanceGuard(client);
    installSessionWatcher(client);
    showBanners(client, network);
    client.runtime.setProperty({mainwin::kWindow, mainwin::kMainBrowser}, Property::Address,
                               client.siteAddress(kHomePagePath));
}

}  // namespace qm
