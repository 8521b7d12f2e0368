/*
 * Checks that settings come from environment variables when these are set and not empty, and
 * otherwise from the compiled defaults. It also checks which texts count as a number. The
 * environment belongs to the whole process, so each variable is set by an object that removes it
 * at the end of its scope.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace qm {
namespace {

// Sets one environment variable for the life of the object, then removes it.
class ScopedEnvironment {
public:
#ifdef _WIN32  // the unit tests also run in the Windows build, whose C library has _putenv_s only
    ScopedEnvironment(const char* name, const char* value) : name_(name) { ::_putenv_s(name, value); }
    ~ScopedEnvironment() { ::_putenv_s(name_, ""); }  // an empty value removes the variable
#else
    // The 1 replaces a value already present. That value is not restored: the destructor removes
    // the variable altogether.
    ScopedEnvironment(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedEnvironment() { ::unsetenv(name_); }
#endif

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
};

TEST(Settings, AnEnvironmentVariableReplacesTheCompiledDefaultUnlessItIsEmpty) {
    const Settings defaults;
    {
        ScopedEnvironment site("QUILLMERE_CONTENT_BASE_URL", "http://elsewhere.test:81");
        ScopedEnvironment signer("QUILLMERE_EXPECTED_INSTALLER_SIGNER", "");
        const Settings loaded = loadSettings();
        EXPECT_EQ(loaded.contentBaseUrl, "http://elsewhere.test:81");
        EXPECT_EQ(loaded.expectedInstallerSigner, defaults.expectedInstallerSigner);
        // Without this, the comparison above would also pass if both values were empty.
        EXPECT_FALSE(loaded.expectedInstallerSigner.empty());
        EXPECT_EQ(loaded.webDirectoryUrl, defaults.webDirectoryUrl);
    }
    // Both variables are gone once the block ends, so loading again must give the default.
    EXPECT_EQ(loadSettings().contentBaseUrl, defaults.contentBaseUrl);
}

TEST(Settings, ANumberIsDecimalDigitsOnlyAndMustFit) {
    constexpr auto kMax = std::numeric_limits<SettingNumber>::max();
    // The largest value that fits is 18446744073709551615; one more gives nullopt instead of
    // wrapping round to 0. Leading zeros are accepted, but signs, blanks and units are not.
    const struct {
        const char* text;
        std::optional<SettingNumber> expected;
    } cases[] = {
        {"0", 0},
        {"1048576", 1048576},
        {"007", 7},
        {"18446744073709551615", kMax},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"12MB", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSettingNumber(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace qm
