#include "platform/qt/web/web_sandbox.h"

namespace qm::qt {

// Chromium's Windows sandbox works for every account, administrators included.
bool webSandboxMustBeDisabled() { return false; }

}  // namespace qm::qt
