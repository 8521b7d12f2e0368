#pragma once
// Files of the self-update: a script written to a file that nobody else made, and a lock that only
// one copy of the client holds at a time. Paths are UTF-8.
#include <cstdint>
#include <span>
#include <string>

namespace qm::os {

// Creates the file and writes every byte. Fails, leaving nothing behind, when the path already
// names anything (a file, a directory, a link, even a dangling one: it is never followed) or when a
// write or the close fails.
bool writeNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// An exclusive lock on the file at path, created when missing and never opened through a link.
// Returns a lock number > 0; 0 when another process (or another lock of this one) holds it; -1 when
// the file cannot be opened or created (a link, a directory, no right to write). The lock ends with
// releaseFileLock or with the process. The file stays.
int takeFileLock(const std::string& path);
void releaseFileLock(int lockNumber);

}  // namespace qm::os
