#pragma once
// The About window: logo, version and copyright line, opened modally from both menus.
#include <string_view>

#include "core/client.h"
#include "platform/form.h"

namespace qm {

namespace aboutwin {
inline constexpr std::string_view kWindow = "AboutWindow";
inline constexpr std::string_view kLogo = "图片框1";
inline constexpr std::string_view kVersionCaption = "标签1";
inline constexpr std::string_view kVersionLabel = "版本号";
inline constexpr std::string_view kCopyright = "标签2";
}  // namespace aboutwin

FormDecl aboutWindowForm();

void onAboutWindowCreated(Client& client);
void onAboutUsMenuItem(Client& client);
void onTrayAboutMenuItem(Client& client);

}  // namespace qm
