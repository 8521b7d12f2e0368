#pragma once
// Where an update works and who may run it: the directory that takes the installer and the script,
// and the lock that lets one copy of the client at a time download and replace.
#include <string>
#include <string_view>

#include "core/client.h"

namespace qm {

inline constexpr std::string_view kUpdateLockFile = "5update.lock";

struct UpdatePlace {
    // The program's own directory, or the per-user data directory when that one is not writable.
    std::string directory;
    // True when `directory` is the program's own: only then may the script replace the program.
    bool holdsProgram = false;
};

UpdatePlace updatePlace(Client& client);

enum class UpdateLockResult { Taken, HeldElsewhere, Unavailable };

// Takes the update lock in the place's directory; a copy that holds it already keeps it.
UpdateLockResult takeUpdateLock(Client& client, const UpdatePlace& place);
void releaseUpdateLock(Client& client);

// Ends an update attempt that cannot go on: the downloaded file is removed, UpdateWindow offers the
// update again, the lock is given back, and the user reads the message.
void abandonUpdate(Client& client, const std::string& installerPath, std::string_view message);

}  // namespace qm
