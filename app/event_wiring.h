#pragma once
// Which handler answers which event of which window.
#include "core/client.h"

namespace qm {

// Calls the handler wired to the event. The result answers a close query (true: the window may
// close); events without a handler are allowed and otherwise ignored.
bool dispatchEvent(Client& client, const Event& event);

}  // namespace qm
