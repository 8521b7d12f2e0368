/*
 * Gathers received bytes in memory and hands them to the file in larger writes, counting what was
 * written apart from what still waits. open() has to succeed before append() can write. close()
 * writes out the remainder first.
 */
#include "platform/net/download_file.h"

namespace qm::net {

DownloadFile::DownloadFile(const std::string& utf8Path, std::size_t chunkBytes)
    : path_(utf8Path), chunkBytes_(chunkBytes == 0 ? 1 : chunkBytes) {
    pending_.reserve(chunkBytes_);
}

bool DownloadFile::open(bool keepExisting) {
    close();
    pending_.clear();
    onDisk_ = 0;
    if (!out_.create(path_, keepExisting)) return false;
    const std::int64_t size = out_.size();
    if (size < 0) {
        out_.close();
        return false;
    }
    onDisk_ = size;
    return true;
}

bool DownloadFile::restart() {
    pending_.clear();
    onDisk_ = 0;
    return out_.empty();
}

bool DownloadFile::append(const char* data, std::size_t size) {
    // With chunks of 20480 and 20000 bytes gathered, 1000 more make one write of 21000. A block
    // that fills a chunk by itself is written straight from the caller's buffer.
    if (pending_.size() + size < chunkBytes_) {
        pending_.insert(pending_.end(), data, data + size);
        return true;
    }
    if (pending_.empty()) return writeOut(data, size);
    pending_.insert(pending_.end(), data, data + size);
    return flush();
}

bool DownloadFile::flush() {
    if (pending_.empty()) return out_.isOpen();
    const bool written = writeOut(pending_.data(), pending_.size());
    pending_.clear();
    return written;
}

bool DownloadFile::writeOut(const char* data, std::size_t size) {
    if (!out_.write(data, size)) return false;
    onDisk_ += static_cast<std::int64_t>(size);
    return true;
}

void DownloadFile::close() {
    if (out_.isOpen()) flush();
    out_.close();
}

}  // namespace qm::net
