#include "update/update_session.h"

namespace qm {

UpdatePlace updatePlace(Client& client) {
    Runtime& rt = client.runtime;
    UpdatePlace place;
    place.directory = rt.getRunDirectory();
    const std::string programDirectory = rt.getProgramDirectory();
    place.holdsProgram = !programDirectory.empty() && programDirectory == place.directory;
    return place;
}

}  // namespace qm
