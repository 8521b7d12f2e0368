#pragma once
// The start-up sequence run when MainWindow has been created.
#include <chrono>

#include "core/client.h"

namespace qm {

inline constexpr std::string_view kAlreadyRunningMessage = "程序已经运行！";
// The longest the start-up's fetches (update information, then the banners) may wait on the
// network together.
inline constexpr std::chrono::seconds kStartupNetworkTime{20};

void onMainWindowCreated(Client& client);

}  // namespace qm
