#pragma once
// The two text utilities every handler uses. Texts are raw byte runs; an absent text is empty.
#include <initializer_list>
#include <string>
#include <string_view>

namespace qm {

// Three-way byte comparison, bytes taken as unsigned: exactly -1, 0 or +1. No case folding, no
// locale: a text that is a proper beginning of the other is the smaller.
int compareText(std::string_view a, std::string_view b);

// A new text holding the given texts one after the other.
std::string joinText(std::initializer_list<std::string_view> texts);

}  // namespace qm
