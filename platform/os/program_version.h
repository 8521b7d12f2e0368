#pragma once
// The version a Windows program declares in its version resource (VS_VERSIONINFO), read from the
// file without running it. The update compares an installer's declared product version with the
// client's own before the installer may replace it; the resource lies in the signed part of the
// image, so a signed installer cannot be given another version without breaking its signature.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm::os {

// Reads `length` bytes at `offset` of the file into `into`; false when they are not all there.
using ReadFileBytes = std::function<bool(std::uint64_t offset, std::size_t length, std::uint8_t* into)>;

// The product version of the image's first version resource as four numbers, "1.6.0.0"; nullopt
// when the image is no PE file, has no version resource, or its headers, resource tree or version
// record are truncated or point outside the file. Reads only what it needs, bounded.
std::optional<std::string> readProductVersion(const ReadFileBytes& read);

// The same for a file on disk; nullopt also when it cannot be opened.
std::optional<std::string> productVersionOfFile(const std::string& path);

}  // namespace qm::os
