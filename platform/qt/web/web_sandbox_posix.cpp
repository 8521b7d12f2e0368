/*
 * Answers true when the process's effective user is root.
 */
#include "platform/qt/web/web_sandbox.h"

#include <unistd.h>

namespace qm::qt {

bool webSandboxMustBeDisabled() { return ::geteuid() == 0; }

}  // namespace qm::qt
