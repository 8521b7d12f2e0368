#pragma once
// Conversion between UTF-8 (the program's own text) and GBK, Windows code page 936 (the update
// information file and the replacement script). Both refuse rather than guess: no replacement
// characters, no best-fit mappings.
#include <optional>
#include <string>
#include <string_view>

namespace qm::os {

// nullopt when the input is not valid UTF-8 or holds a character GBK cannot encode.
std::optional<std::string> utf8ToGbk(std::string_view utf8);

// nullopt when the input is not valid GBK.
std::optional<std::string> gbkToUtf8(std::string_view gbk);

// The text in the code page the command interpreter reads a batch file in. On Windows that is the
// console's OEM code page (936, GBK, on a Chinese system; 437 or 850 on Western ones): a batch file
// in any other code page has its non-ASCII names misread. Elsewhere it is GBK, the code page of the
// client's home system. nullopt when the input is not valid UTF-8 or a character has no code there.
std::optional<std::string> utf8ToBatchText(std::string_view utf8);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
inline bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (byte < min || byte > max) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace qm::os
