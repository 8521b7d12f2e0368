/*
 * Compares and joins texts as raw bytes, going by their lengths and not by a terminator.
 */
#include "core/text_utils.h"

namespace qm {

int compareText(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        // Where char is signed, bytes from 0x80 up would otherwise sort below ASCII.
        const auto left = static_cast<unsigned char>(a[i]);
        const auto right = static_cast<unsigned char>(b[i]);
        if (left != right) return left < right ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string joinText(std::initializer_list<std::string_view> texts) {
    // The total is summed first so that the appends need no reallocation.
    std::size_t length = 0;
    for (std::string_view text : texts) length += text.size();
    std::string joined;
    joined.reserve(length);
    for (std::string_view text : texts) joined.append(text);
    return joined;
}

}  // namespace qm
