/*
 * Finds the directory an update works in and guards it with a lock file, whose number stays in the
 * client state, above 0 while held, until release or an abandoned attempt.
 */
#include "update/update_session.h"

#include "update/update_messages.h"
#include "update/update_window.h"

namespace qm {

UpdatePlace updatePlace(Client& client) {
    SystemServices& rt = client.runtime;
    UpdatePlace place;
    place.directory = rt.getRunDirectory();
    const std::string programDirectory = rt.getProgramDirectory();
    // Two empty paths would compare equal, so an empty program directory must not count as a
    // match.
    place.holdsProgram = !programDirectory.empty() && programDirectory == place.directory;
    return place;
}

UpdateLockResult takeUpdateLock(Client& client, const UpdatePlace& place) {
    // Repeated takes keep one number, so a single release is enough.
    if (client.state.updateLockNumber > 0) return UpdateLockResult::Taken;
    const int number = client.runtime.takeLock(client.pathIn(place.directory, kUpdateLockFile));
    if (number > 0) {
        client.state.updateLockNumber = number;
        return UpdateLockResult::Taken;
    }
    return number == 0 ? UpdateLockResult::HeldElsewhere : UpdateLockResult::Unavailable;
}

void releaseUpdateLock(Client& client) {
    if (client.state.updateLockNumber <= 0) return;
    client.runtime.releaseLock(client.state.updateLockNumber);
    client.state.updateLockNumber = 0;
}

void abandonUpdate(Client& client, const std::string& installerPath, std::string_view message) {
    // Deleted while the lock is still held, so a copy that takes it next cannot lose its own
    // download at this path.
    client.runtime.deleteFile(installerPath);
    resetUpdateWindow(client);
    releaseUpdateLock(client);
    client.runtime.messageBox(message, kMessageBoxInformation, kNoticeTitle);
}

}  // namespace qm
