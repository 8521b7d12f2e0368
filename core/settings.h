#pragma once
// The client's settings: each has one compiled-in default and one environment override, all listed
// once in core/settings.cmake (generated into core/settings_table.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings_table.h"

namespace qm {

using SettingText = std::string;
using SettingNumber = std::uint64_t;

// A default-constructed Settings holds the compiled-in defaults.
struct Settings {
#define QM_SETTING_FIELD(type, member, environmentName, compiledDefault) Setting##type member = compiledDefault;
    QM_SETTINGS(QM_SETTING_FIELD)
#undef QM_SETTING_FIELD
};

// Compiled defaults, each replaced by its environment variable when that is set, not empty and
// (for a number) a whole number in range; otherwise the default stays.
Settings loadSettings();

// Decimal digits only, nothing around them, no more than fits: anything else has no value.
std::optional<SettingNumber> parseSettingNumber(std::string_view text);

}  // namespace qm
