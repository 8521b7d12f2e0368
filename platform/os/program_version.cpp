#include "platform/os/program_version.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

namespace qm::os {
namespace {

constexpr std::uint32_t kResourceTableEntry = 2;  // data directory entry of the resource tree
constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint16_t kMaxSections = 96;  // the format's own limit
// A resource tree is a few levels of small tables; one bigger than this is not a version resource.
constexpr std::uint16_t kMaxDirectoryEntries = 4096;
constexpr std::size_t kHeaderBytes = 4096;
constexpr std::size_t kVersionRecordBytes = 92;  // the record's head, key and fixed part

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

class Image {
public:
    explicit Image(const ReadFileBytes& read) : read_(read) {}

    bool readHeaders() {
        std::array<std::uint8_t, 64> dos{};
        if (!read_(0, dos.size(), dos.data()) || dos[0] != 'M' || dos[1] != 'Z') return false;
        const std::uint32_t peOffset = u32(&dos[0x3C]);
        std::vector<std::uint8_t> head(kHeaderBytes);
        if (peOffset > kHeaderBytes - 24 || !read_(peOffset, 24, head.data())) return false;
        if (u32(head.data()) != 0x00004550) return false;  // "PE\0\0"
        const std::uint16_t sectionCount = u16(&head[6]);
        const std::uint16_t optionalSize = u16(&head[20]);
        if (sectionCount > kMaxSections) return false;
        const std::uint64_t optionalOffset = peOffset + 24;
        const std::uint64_t headerEnd = optionalOffset + optionalSize + std::uint64_t{40} * sectionCount;
        if (optionalSize < 2 || headerEnd > kHeaderBytes) return false;
        head.resize(optionalSize + std::size_t{40} * sectionCount);
        if (!read_(optionalOffset, head.size(), head.data())) return false;
        const std::uint16_t magic = u16(head.data());
        if (magic != 0x10B && magic != 0x20B) return false;
        const std::size_t countAt = magic == 0x20B ? 108 : 92;  // NumberOfRvaAndSizes
        const std::size_t directoriesAt = countAt + 4;
        if (optionalSize < directoriesAt) return false;
        const std::uint32_t directoryCount = u32(&head[countAt]);
        const std::size_t resourceAt = directoriesAt + 8 * kResourceTableEntry;
        if (directoryCount <= kResourceTableEntry || optionalSize < resourceAt + 8) return false;
        resourceRva_ = u32(&head[resourceAt]);
        for (std::uint16_t i = 0; i < sectionCount; ++i) {
            const std::uint8_t* s = &head[optionalSize + std::size_t{40} * i];
            sections_.push_back({u32(s + 12), u32(s + 8), u32(s + 20), u32(s + 16)});
        }
        return resourceRva_ != 0;
    }

    // Reads `length` bytes at the image address `rva`, all within one section's file data.
    bool readAt(std::uint64_t rva, std::size_t length, std::uint8_t* into) const {
        for (const Section& s : sections_) {
            const std::uint64_t size = std::min(s.virtualSize == 0 ? s.rawSize : s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva + length <= std::uint64_t{s.virtualAddress} + size)
                return read_(std::uint64_t{s.rawOffset} + (rva - s.virtualAddress), length, into);
        }
        return false;
    }

    // The entry of the resource table at `tableOffset` (from the tree's start) with the given id,
    // or its first entry when `id` is empty: the entry's second word.
    std::optional<std::uint32_t> entry(std::uint32_t tableOffset, std::optional<std::uint32_t> id) const {
        std::array<std::uint8_t, 16> table{};
        if (!readAt(std::uint64_t{resourceRva_} + tableOffset, table.size(), table.data())) return std::nullopt;
        const std::uint32_t named = u16(&table[12]), numbered = u16(&table[14]);
        if (named + numbered > kMaxDirectoryEntries || named + numbered == 0) return std::nullopt;
        for (std::uint32_t i = id ? named : 0; i < named + numbered; ++i) {
            std::array<std::uint8_t, 8> item{};
            if (!readAt(std::uint64_t{resourceRva_} + tableOffset + 16 + 8 * i, item.size(), item.data()))
                return std::nullopt;
            if (!id || u32(item.data()) == *id) return u32(&item[4]);
        }
        return std::nullopt;
    }

    std::uint32_t resourceRva() const { return resourceRva_; }

private:
    const ReadFileBytes& read_;
    std::uint32_t resourceRva_ = 0;
    std::vector<Section> sections_;
};

constexpr std::uint32_t kSubtable = 0x80000000u;

// The VS_VERSIONINFO record: length, value length, type, the key "VS_VERSION_INFO" in UTF-16 with
// its end, padding to four bytes, then the fixed part that holds the numbers.
std::optional<std::string> productVersionIn(const std::uint8_t* record, std::size_t size) {
    static constexpr char kKey[] = "VS_VERSION_INFO";
    constexpr std::size_t keyAt = 6, fixedAt = 40;  // 6 + 32 bytes of key, aligned to four
    if (size < fixedAt + 52 || u16(record + 2) < 52) return std::nullopt;
    for (std::size_t i = 0; i < sizeof kKey; ++i)
        if (u16(record + keyAt + 2 * i) != static_cast<std::uint16_t>(kKey[i])) return std::nullopt;
    const std::uint8_t* fixed = record + fixedAt;
    if (u32(fixed) != kFixedInfoSignature) return std::nullopt;
    const std::uint32_t high = u32(fixed + 16), low = u32(fixed + 20);  // dwProductVersionMS, LS
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
           std::to_string(low & 0xFFFF);
}

}  // namespace

std::optional<std::string> readProductVersion(const ReadFileBytes& read) {
    Image image(read);
    if (!image.readHeaders()) return std::nullopt;
    // Type, then name, then language: the first version resource of the first language.
    const auto byType = image.entry(0, kVersionResourceType);
    if (!byType || !(*byType & kSubtable)) return std::nullopt;
    const auto byName = image.entry(*byType & ~kSubtable, std::nullopt);
    if (!byName || !(*byName & kSubtable)) return std::nullopt;
    const auto byLanguage = image.entry(*byName & ~kSubtable, std::nullopt);
    if (!byLanguage || (*byLanguage & kSubtable)) return std::nullopt;
    std::array<std::uint8_t, 8> data{};  // the data entry: the record's image address and size
    if (!image.readAt(std::uint64_t{image.resourceRva()} + *byLanguage, data.size(), data.data())) return std::nullopt;
    const std::uint32_t recordRva = u32(data.data()), recordSize = u32(&data[4]);
    if (recordSize < kVersionRecordBytes) return std::nullopt;
    std::array<std::uint8_t, kVersionRecordBytes> record{};
    if (!image.readAt(recordRva, record.size(), record.data())) return std::nullopt;
    return productVersionIn(record.data(), record.size());
}

std::optional<std::string> productVersionOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    const ReadFileBytes read = [&file](std::uint64_t offset, std::size_t length, std::uint8_t* into) {
        file.clear();
        if (!file.seekg(static_cast<std::streamoff>(offset))) return false;
        file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(length));
        return file.gcount() == static_cast<std::streamsize>(length);
    };
    return readProductVersion(read);
}

}  // namespace qm::os
