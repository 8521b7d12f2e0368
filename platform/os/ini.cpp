// INI reading in the manner of Windows' GetPrivateProfileString. The encoding is decided for the
// whole file (a UTF-8 byte-order mark, else valid UTF-8, else GBK); lines are split on the raw
// bytes (GBK never uses 0x0A or 0x0D inside a character) and each line is decoded before it is
// parsed, because a GBK character's second byte can be '[', ']' or '\\'.
#include "platform/os/ini.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/os/gbk.h"

namespace qm::os {
namespace {

std::filesystem::path fromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Text cut at the read limit ends in a line that may be cut too: that line is dropped rather than
// half a value read.
std::string cutAtLimit(std::string bytes, bool moreFollows) {
    if (bytes.size() > kIniReadLimit) {
        bytes.resize(kIniReadLimit);
        moreFollows = true;
    }
    if (moreFollows) {
        const auto lastBreak = bytes.find_last_of('\n');
        bytes.resize(lastBreak == std::string::npos ? 0 : lastBreak);
    }
    return bytes;
}

// At most kIniReadLimit bytes of a regular file; nullopt when it is not one or cannot be read.
// Anything that is not a regular file (a FIFO, a device) could block or never end, so it is refused.
std::optional<std::string> readHead(const std::string& path) {
    std::error_code error;
    const auto file = fromUtf8(path);
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string bytes(kIniReadLimit, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    const bool moreFollows = bytes.size() == kIniReadLimit && stream.peek() != std::char_traits<char>::eof();
    return cutAtLimit(std::move(bytes), moreFollows);
}

enum class Encoding { Utf8, Gbk };

Encoding detectEncoding(std::string& bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
        return Encoding::Utf8;
    }
    return isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Gbk;
}

std::string_view trimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool namesMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::string_view stripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// One line as UTF-8; nullopt when it does not decode (such a line matches nothing).
std::optional<std::string> decodeLine(std::string_view raw, Encoding encoding) {
    if (encoding == Encoding::Gbk) return gbkToUtf8(raw);
    if (!isValidUtf8(raw)) return std::nullopt;
    return std::string(raw);
}

}  // namespace

std::string readIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue) {
    auto bytes = readHead(path);
    if (!bytes) return std::string(defaultValue);
    return readIniValueIn(std::move(*bytes), section, key, defaultValue);
}

std::string readIniValueIn(std::string content, std::string_view section, std::string_view key,
                           std::string_view defaultValue) {
    const std::string_view wantedSection = trimBlanks(section);
    const std::string_view wantedKey = trimBlanks(key);
    if (wantedKey.empty()) return std::string(defaultValue);
    auto bytes = cutAtLimit(std::move(content), false);
    const Encoding encoding = detectEncoding(bytes);

    enum class Where { BeforeSection, InOtherSection, InSection };
    Where where = Where::BeforeSection;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

        const auto line = decodeLine(raw, encoding);
        if (!line) continue;
        const std::string_view text = trimBlanks(*line);
        if (text.empty() || text.front() == ';') continue;
        if (text.front() == '[') {
            const auto close = text.rfind(']');
            if (close == std::string_view::npos) continue;  // not a section line, not a key either
            // Only the first section of a name is searched, as Windows does.
            if (where == Where::InSection) break;
            where = namesMatch(trimBlanks(text.substr(1, close - 1)), wantedSection) ? Where::InSection
                                                                                    : Where::InOtherSection;
            continue;
        }
        if (where != Where::InSection) continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        if (namesMatch(trimBlanks(text.substr(0, equals)), wantedKey))
            return std::string(stripQuotes(trimBlanks(text.substr(equals + 1))));
    }
    return std::string(defaultValue);
}

}  // namespace qm::os
