#pragma once
// The start-up sequence run when MainWindow has been created.
#include "core/client.h"

namespace qm {

inline constexpr std::string_view kAlreadyRunningMessage = "程序已经运行！";

void onMainWindowCreated(Client& client);

}  // namespace qm
