#pragma once
// The client's own pictures, compiled into the program by the artwork generator (tools/artwork).
#include <span>
#include <string_view>

namespace qm::artwork {

struct Resource {
    std::string_view name;                 // "quillmere.ico", "logo.jpg", "toolbar.png"
    std::span<const unsigned char> bytes;  // the file's bytes
};

// Every resource; the span is empty for an unknown name.
std::span<const unsigned char> find(std::string_view name);

}  // namespace qm::artwork
