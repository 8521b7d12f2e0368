#pragma once
// A file that this process creates itself, for a download that lands in a directory others may
// share: whatever already stands at the name (a file, a link, even a dangling one) is removed, never
// followed, and the new file is created exclusively. Afterwards the file is written only through
// its own open handle, so later writes and truncations never go back to the name. Paths are UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm::os {

class OwnFile {
public:
    OwnFile() = default;
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    ~OwnFile() { close(); }

    // Creates the file at path as above. With `carryOver` the bytes of a plain file that stood at the
    // name (not those of a link's target) are copied into the new file, which then continues them.
    // False when the name cannot be cleared or the file cannot be created or filled.
    bool create(const std::string& path, bool carryOver);
    bool isOpen() const;
    // Appends every byte. False on a write error.
    bool write(const char* data, std::size_t size);
    // Empties the file; writing starts again at 0.
    bool empty();
    // The file's size, -1 on error.
    std::int64_t size() const;
    // False when the last writes could not be completed.
    bool close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace qm::os
