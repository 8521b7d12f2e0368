#include "update/update_window.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

// The label's own font: 宋体 with a 14-pixel character height.
inline constexpr FontDecl kLabelFont{.family = "宋体", .pixelHeight = 14, .weight = 400};

}  // namespace

FormDecl updateWindowForm() {
    using K = ControlKind;
    using namespace updatewin;
    return FormDecl{
        .name = kWindow,
        .title = "Quillmere升级了",
        .outerWidth = 344,
        .outerHeight = 144,
        .left = 50,
        .top = 50,
        .border = Border::Resizable,
        .controls =
            {
                {.name = kLabel, .kind = K::Label, .geometry = {104, 8, 129, 24}, .caption = kUpdateOfferCaption,
                 .font = &kLabelFont},
                {.name = kProgressBar, .kind = K::ProgressBar, .geometry = {9, 42, 320, 16}, .accessibleName = "下载进度"},
                {.name = kUpgradeButton, .kind = K::Button, .geometry = {57, 70, 80, 32}, .caption = "升级"},
                {.name = kCancelButton, .kind = K::Button, .geometry = {201, 70, 80, 32}, .caption = "取消"},
                {.name = kTimer, .kind = K::Timer, .intervalMs = 1000},
            },
    };
}

void onUpdateCancelClicked(Client& client) { client.runtime.destroyWindow(updatewin::kWindow); }

void resetUpdateWindow(Client& client) {
    // The size of the failed download would otherwise put its last percentage back on the bar.
    client.state.totalBytes.store(0.0);
    client.runtime.setProperty({updatewin::kWindow, updatewin::kLabel}, Property::Caption,
                               std::string(kUpdateOfferCaption));
    client.runtime.setProperty({updatewin::kWindow, updatewin::kProgressBar}, Property::Position, 0);
}

int progressPercent(std::int32_t receivedBytes, double totalBytes) {
    // Until the size is known the quotient would not be finite: show 0.
    if (!(totalBytes > 0.0) || !std::isfinite(totalBytes)) return 0;
    // The nearest whole percent, halves away from zero.
    const double rounded = std::round(static_cast<double>(receivedBytes) / totalBytes * 100.0);
    if (!std::isfinite(rounded)) return 0;
    // Keep the conversion defined for absurd counts; the bar shows anything above 100 as full.
    constexpr double kLimit = 1.0e9;
    return static_cast<int>(std::clamp(rounded, -kLimit, kLimit));
}

void onProgressTimer(Client& client) {
    const std::int32_t received = client.downloads.getTransferredBytes(*client.state.downloadTask);
    const int percent = progressPercent(received, client.state.totalBytes.load());
    client.runtime.setProperty({updatewin::kWindow, updatewin::kProgressBar}, Property::Position, percent);
}

}  // namespace qm
