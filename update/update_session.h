#pragma once
// Where an update works: the directory that takes the installer and the script.
#include <string>
#include <string_view>

#include "core/client.h"

namespace qm {

struct UpdatePlace {
    // The program's own directory, or the per-user data directory when that one is not writable.
    std::string directory;
    // True when `directory` is the program's own: only then may the script replace the program.
    bool holdsProgram = false;
};

UpdatePlace updatePlace(Client& client);

// Ends an update attempt that cannot go on: the downloaded file is removed, UpdateWindow offers the
// update again, and the user reads the message.
void abandonUpdate(Client& client, const std::string& installerPath, std::string_view message);

}  // namespace qm
