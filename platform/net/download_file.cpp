#include "platform/net/download_file.h"

#include <filesystem>
#include <system_error>

namespace qm::net {
namespace {

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace

DownloadFile::DownloadFile(const std::string& utf8Path, std::size_t chunkBytes)
    : path_(utf8Path), chunkBytes_(chunkBytes == 0 ? 1 : chunkBytes) {
    pending_.reserve(chunkBytes_);
}

bool DownloadFile::open(bool keepExisting) {
    close();
    pending_.clear();
    onDisk_ = 0;
    if (path_.empty()) return false;
    const auto path = pathFromUtf8(path_);
    // No stream buffer: this class gathers chunks itself, so each chunk is one write to the system.
    out_.rdbuf()->pubsetbuf(nullptr, 0);
    out_.open(path, std::ios::binary | (keepExisting ? std::ios::app : std::ios::trunc));
    if (!out_.is_open()) return false;
    if (keepExisting) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (error) return false;
        onDisk_ = static_cast<std::int64_t>(size);
    }
    return true;
}

bool DownloadFile::restart() { return open(false); }

bool DownloadFile::append(const char* data, std::size_t size) {
    if (pending_.size() + size < chunkBytes_) {
        pending_.insert(pending_.end(), data, data + size);
        return true;
    }
    if (pending_.empty()) return writeOut(data, size);
    pending_.insert(pending_.end(), data, data + size);
    return flush();
}

bool DownloadFile::flush() {
    if (pending_.empty()) return out_.is_open();
    const bool written = writeOut(pending_.data(), pending_.size());
    pending_.clear();
    return written;
}

bool DownloadFile::writeOut(const char* data, std::size_t size) {
    if (!out_.is_open()) return false;
    out_.write(data, static_cast<std::streamsize>(size));
    if (!out_) return false;
    onDisk_ += static_cast<std::int64_t>(size);
    return true;
}

void DownloadFile::close() {
    if (out_.is_open()) {
        flush();
        out_.close();
    }
    out_.clear();
}

}  // namespace qm::net
