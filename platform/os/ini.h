#pragma once
// Reads one value of an INI file the way Windows' profile functions do. The file may be GBK or
// UTF-8 (with or without a byte-order mark); names and the result are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::os {

// Only the first this many bytes of a file are read; anything after them is ignored.
inline constexpr std::size_t kIniReadLimit = 1024 * 1024;

// The value of key in section, with blanks around it (and one pair of enclosing quotes) removed.
// Section and key names match ASCII case-insensitively, blanks around them ignored; the first
// section of that name is searched, and its first line with the key wins. Lines starting with ';'
// are comments. defaultValue comes back when the file, the section or the key is missing, or when
// the path is not a regular file.
std::string readIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue = {});
// The same reading of INI text held in memory, as a file would hold it (and cut at the same limit).
std::string readIniValueIn(std::string content, std::string_view section, std::string_view key,
                           std::string_view defaultValue = {});

}  // namespace qm::os
