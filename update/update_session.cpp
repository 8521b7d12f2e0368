#include "update/update_session.h"

#include "update/update_messages.h"
#include "update/update_window.h"

namespace qm {

UpdatePlace updatePlace(Client& client) {
    Runtime& rt = client.runtime;
    UpdatePlace place;
    place.directory = rt.getRunDirectory();
    const std::string programDirectory = rt.getProgramDirectory();
    place.holdsProgram = !programDirectory.empty() && programDirectory == place.directory;
    return place;
}

void abandonUpdate(Client& client, const std::string& installerPath, std::string_view message) {
    client.runtime.deleteFile(installerPath);
    resetUpdateWindow(client);
    client.runtime.messageBox(message, kMessageBoxInformation, kNoticeTitle);
}

}  // namespace qm
