// The product version read from real Windows programs built with a version resource (MinGW's
// windres) and signed (tests/support/make_signed_installer.sh), from damaged copies of them, and
// from programs that declare none.
#include "platform/os/program_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/signed_installers.h"
#include "tests/support/test_paths.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const fs::path& fixtureDir() { return test::signedInstallersDir(); }

// The version read from the first `size` bytes of `image` (all of them by default).
std::optional<std::string> versionIn(const std::string& image, std::size_t size = std::string::npos) {
    size = std::min(size, image.size());
    return os::readProductVersion([&image, size](std::uint64_t offset, std::size_t length, std::uint8_t* into) {
        if (offset > size || length > size - offset) return false;
        std::memcpy(into, image.data() + offset, length);
        return true;
    });
}

TEST(ProgramVersionTest, TheDeclaredProductVersionOfARealProgram) {
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"signed-v1.4.exe", "1.4.0.0"},  // the product version, not the file version (9.8.7.6)
        {"signed-v1.6.exe", "1.6.0.0"},
        {"signed.exe", std::nullopt},     // no version resource at all
        {"unsigned32.exe", std::nullopt},  // a 32-bit image without resources
        {"no-such-file.exe", std::nullopt},
        {"ca.pem", std::nullopt},  // no program
    };
    for (const auto& [file, version] : rows)
        EXPECT_EQ(os::productVersionOfFile((fixtureDir() / file).string()), version) << file;
}

// Every shortened copy either still holds the whole version record or reads as declaring none; the
// headers alone are never enough. Nothing is read outside the bytes there are.
TEST(ProgramVersionTest, ATruncatedProgramDeclaresNothingItDoesNotHold) {
    const std::string image = test::readWholeFile(fixtureDir() / "signed-v1.6.exe");
    ASSERT_EQ(versionIn(image), "1.6.0.0");
    EXPECT_EQ(versionIn(image, 1024), std::nullopt);
    std::size_t shortestWithVersion = image.size();
    for (std::size_t length = image.size(); length-- > 0;) {
        const auto version = versionIn(image, length);
        ASSERT_TRUE(!version || *version == "1.6.0.0") << length;
        if (version) shortestWithVersion = length;
    }
    EXPECT_GT(shortestWithVersion, 1024u);
}

// Damaged resource trees (offsets pointing far outside the file or into themselves, a wrong key)
// read as declaring nothing.
TEST(ProgramVersionTest, ADamagedResourceTreeDeclaresNothing) {
    const std::string image = test::readWholeFile(fixtureDir() / "signed-v1.6.exe");
    const std::size_t key = image.find(std::string("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0", 20));
    ASSERT_NE(key, std::string::npos);
    std::string wrongKey = image;
    wrongKey[key] = 'X';
    EXPECT_EQ(versionIn(wrongKey), std::nullopt);
    std::string badSignature = image;
    badSignature[key + 34] ^= 0x01;  // the first byte of the fixed part's signature 0xFEEF04BD
    EXPECT_EQ(versionIn(badSignature), std::nullopt);
    // Every 4-byte word of the record's head and of the 512 bytes before it set to a huge offset.
    for (std::size_t at = key >= 512 ? key - 512 : 0; at < key; at += 2) {
        std::string damaged = image;
        damaged.replace(at, 4, "\xF0\xFF\xFF\x7F", 4);
        const auto version = versionIn(damaged);
        ASSERT_TRUE(!version || *version == "1.6.0.0") << at;
    }
}

}  // namespace
}  // namespace qm
