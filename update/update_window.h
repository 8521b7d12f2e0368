#pragma once
// The update window: offers the new version, starts the installer download, shows its progress.
#include <string_view>

#include "core/client.h"
#include "platform/form.h"

namespace qm {

namespace updatewin {
inline constexpr std::string_view kWindow = "UpdateWindow";
inline constexpr std::string_view kLabel = "标签1";
inline constexpr std::string_view kProgressBar = "进度条1";
inline constexpr std::string_view kUpgradeButton = "按钮1";
inline constexpr std::string_view kCancelButton = "按钮2";
inline constexpr std::string_view kTimer = "时钟";
}  // namespace updatewin

FormDecl updateWindowForm();

inline constexpr std::string_view kUpdateOfferCaption = "  检测到最新版本  ";

void onUpdateCancelClicked(Client& client);
// After a failed attempt: the label offers the update again, the bar and the known size go back
// to 0, and "升级" starts afresh.
void resetUpdateWindow(Client& client);
void onProgressTimer(Client& client);

// Whole percent of received over total as the progress bar shows it; 0 while the total is unknown.
int progressPercent(std::int32_t receivedBytes, double totalBytes);

}  // namespace qm
