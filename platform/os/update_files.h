#pragma once
// Files of the self-update: a script written to a file that nobody else made. Paths are UTF-8.
#include <cstdint>
#include <span>
#include <string>

namespace qm::os {

// Creates the file and writes every byte. Fails, leaving nothing behind, when the path already
// names anything (a file, a directory, a link, even a dangling one: it is never followed) or when a
// write or the close fails.
bool writeNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qm::os
