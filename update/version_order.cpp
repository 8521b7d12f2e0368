#include "update/version_order.h"

#include <algorithm>
#include <vector>

namespace qm {
namespace {

// The numbers of a dotted numeric version without their leading zeros; false when the text is
// something else (an empty number, a letter, a sign).
bool splitNumbers(std::string_view text, std::vector<std::string_view>& numbers) {
    if (text.empty()) return false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(text.find('.', begin), text.size());
        std::string_view number = text.substr(begin, end - begin);
        if (number.empty()) return false;
        for (const char c : number)
            if (c < '0' || c > '9') return false;
        while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
        numbers.push_back(number);
        if (end == text.size()) return true;
        begin = end + 1;
    }
}

// Compares two numbers written without leading zeros: the longer is larger, else by digits.
int compareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

VersionOrder compareVersions(std::string_view published, std::string_view own) {
    std::vector<std::string_view> later, current;
    if (!splitNumbers(published, later) || !splitNumbers(own, current)) return VersionOrder::Unordered;
    const std::size_t count = std::max(later.size(), current.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view a = i < later.size() ? later[i] : std::string_view("0");
        const std::string_view b = i < current.size() ? current[i] : std::string_view("0");
        if (const int order = compareNumbers(a, b); order != 0)
            return order > 0 ? VersionOrder::Newer : VersionOrder::Older;
    }
    return VersionOrder::Same;
}

}  // namespace qm
