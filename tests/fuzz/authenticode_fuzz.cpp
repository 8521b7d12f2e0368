// libFuzzer target: the PE/Authenticode parser and the whole check on arbitrary bytes in memory.
// Built and run by scripts/fuzz.sh. QM_FUZZ_TRUST_ANCHORS names a PEM file of anchors (the fixture
// CA), so that inputs derived from a validly signed seed get past the chain and reach the signer
// checks; without it nothing is trusted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "platform/os/authenticode.h"

namespace {

std::string gTrustAnchors;

// The parser's promises: every range it returns lies inside the input, in order and without
// overlap, and a certificate table ends the file. A broken promise is a finding.
void checkLayout(std::span<const std::uint8_t> input, const qm::os::PeParseResult& parsed) {
    using qm::os::PeParseStatus;
    if (parsed.status == PeParseStatus::Malformed) return;
    const auto& layout = parsed.layout;
    std::size_t previousEnd = 0;
    for (const auto& range : layout.hashedRanges) {
        if (range.offset < previousEnd || range.offset > input.size() || range.length > input.size() - range.offset)
            __builtin_trap();
        previousEnd = range.offset + range.length;
    }
    if (layout.zeroPadding >= 8 || (previousEnd + layout.zeroPadding) % 8 != 0) __builtin_trap();
    if (parsed.status == PeParseStatus::Signed) {
        const auto& table = layout.certificateTable;
        if (table.offset != previousEnd || table.offset + table.length != input.size()) __builtin_trap();
        const auto* begin = layout.signedData.data();
        if (layout.signedData.empty() || begin < input.data() + table.offset ||
            begin + layout.signedData.size() > input.data() + input.size())
            __builtin_trap();
    } else if (previousEnd != input.size()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* path = std::getenv("QM_FUZZ_TRUST_ANCHORS")) {
        std::ifstream in(path, std::ios::binary);
        gTrustAnchors.assign(std::istreambuf_iterator<char>(in), {});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    checkLayout(input, qm::os::parsePeForAuthenticode(input));
    qm::os::verifyAuthenticodeImage(input, "CN=Quillmere Installer Signing,O=Quillmere", gTrustAnchors);
    return 0;
}
