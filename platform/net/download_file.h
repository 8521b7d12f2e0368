#pragma once
// The local file a download writes: gathers received bytes into chunks of a chosen size before
// writing them, and can start over from an empty file. The file is always one this download created
// itself (see os::OwnFile): a name planted in its place, a link above all, is removed, never written
// through.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/own_file.h"

namespace qm::net {

class DownloadFile {
public:
    // `utf8Path` is the file's name in UTF-8; `chunkBytes` how many bytes are gathered per write.
    DownloadFile(const std::string& utf8Path, std::size_t chunkBytes);

    // Creates the file anew: `keepExisting` carries over the bytes of a plain file that was there
    // (never those behind a link) and appends to them, otherwise it starts empty. False when the
    // file cannot be created.
    bool open(bool keepExisting);
    // Empties the file (through its open handle, not its name) and starts over at 0. False on a
    // write error.
    bool restart();
    // Adds received bytes; writes whenever a chunk is full. False on a write error.
    bool append(const char* data, std::size_t size);
    // Writes what is gathered. False on a write error.
    bool flush();
    void close();

    // Bytes written to the file (those gathered but not yet written are not counted).
    std::int64_t bytesOnDisk() const { return onDisk_; }
    // Bytes written plus those gathered for the next write.
    std::int64_t bytesReceived() const { return onDisk_ + static_cast<std::int64_t>(pending_.size()); }

private:
    bool writeOut(const char* data, std::size_t size);

    std::string path_;
    std::size_t chunkBytes_;
    os::OwnFile out_;
    std::vector<char> pending_;
    std::int64_t onDisk_ = 0;
};

}  // namespace qm::net
