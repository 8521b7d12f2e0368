#pragma once
// The GUI and system runtime as the behaviour layer sees it: the window side and the system side
// in one object. Handlers reach it through Client; code that needs one side only takes that one.
#include "platform/system_services.h"
#include "platform/window_runtime.h"

namespace qm {

class Runtime : public WindowRuntime, public SystemServices {};

}  // namespace qm
