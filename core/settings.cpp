/*
 * Starts from the compiled defaults and lets environment variables replace single fields.
 * loadSettings expands the settings table into one applyOverride call per field, and the field's
 * type selects the text or the number overload.
 */
#include "core/settings.h"

#include <charconv>
#include <cstdlib>

namespace qm {
namespace {

const char* environmentValue(const char* environmentName) {
    const char* value = std::getenv(environmentName);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

void applyOverride(SettingText& setting, const char* environmentName) {
    if (const char* value = environmentValue(environmentName)) setting = value;
}

void applyOverride(SettingNumber& setting, const char* environmentName) {
    if (const char* value = environmentValue(environmentName)) {
        // A value that does not parse leaves the default in place, without a message.
        if (auto number = parseSettingNumber(value)) setting = *number;
    }
}

}  // namespace

std::optional<SettingNumber> parseSettingNumber(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    SettingNumber number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // "12x" yields 12 but stops before the x, so it is refused; a number too large for 64 bits
    // reports an error.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
}

Settings loadSettings() {
    Settings settings;
#define QM_SETTING_OVERRIDE(type, member, environmentName, compiledDefault) \
    applyOverride(settings.member, environmentName);
    QM_SETTINGS(QM_SETTING_OVERRIDE)
#undef QM_SETTING_OVERRIDE
    return settings;
}

}  // namespace qm
