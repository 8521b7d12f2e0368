/*
 * Satisfies the shared declaration with an empty body; the callback is dropped uncalled.
 */
#include "platform/qt/runtime/session_bus_watch.h"

namespace qm::qt {

void endWhenTheSessionBusGoes(std::function<void()>) {}

}  // namespace qm::qt
