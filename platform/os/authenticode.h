#pragma once
// Authenticode check of a downloaded installer: the same code on every OS, built on OpenSSL 3.
//
// A file is accepted only when all of these hold:
//  - it is a well-formed PE32 or PE32+ image whose certificate table is the last thing in the file;
//  - the table's first WIN_CERTIFICATE holds a PKCS#7 SignedData over an SpcIndirectDataContent;
//  - the SHA-1, SHA-256, SHA-384 or SHA-512 image hash recorded there equals the hash of the file;
//  - the signature verifies, the signer's chain ends at one of the shipped trust anchors (checked at
//    the current time; time stamps and countersignatures are ignored), and the rules of
//    authenticode_policy.h hold: a signer allowed to sign code that is no certificate authority,
//    issuers that do not exclude code signing, RSA keys of 2048 bits or more, and nothing unsigned
//    beside the signature but a bounded time stamp or countersignature;
//  - the signer's subject, printed in RFC 2253 form, equals the expected signer exactly.
// Verdicts otherwise: Unreadable (missing, truncated or malformed file or signature, unsupported
// digest, unauthenticated attributes of another kind or too large), Unsigned, Tampered (image hash
// or signature mismatch), Untrusted (no chain to an anchor, or a chain the rules refuse),
// WrongSigner.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_services.h"

namespace qm::os {

struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
};

enum class PeParseStatus {
    Signed,     // the layout below is complete
    Unsigned,   // a well-formed image without a certificate table; hashedRanges still describe it
    Malformed,  // not a PE image, truncated, or offsets that do not fit together
};

// Where the Authenticode image hash reads and where the signature lives.
struct AuthenticodeLayout {
    bool pe32Plus = false;
    // The hashed bytes in file order: everything before the certificate table except the CheckSum
    // field and the certificate-table directory entry.
    std::vector<ByteRange> hashedRanges;
    // Zero bytes hashed after the ranges, aligning the hashed length to 8 as a signer pads the file.
    std::size_t zeroPadding = 0;
    ByteRange certificateTable;                  // empty when unsigned
    std::span<const std::uint8_t> signedData;    // DER of the PKCS#7 SignedData, padding removed
};

struct PeParseResult {
    PeParseStatus status = PeParseStatus::Malformed;
    const char* problem = "";  // why the image is malformed (for diagnostics), empty otherwise
    AuthenticodeLayout layout;
};

// Pure, bounds-checked parser of the parts of a PE image that the Authenticode check needs.
// The returned spans point into `image`.
PeParseResult parsePeForAuthenticode(std::span<const std::uint8_t> image);

// The whole check on an image already in memory. An empty or unparsable anchor text trusts nothing.
SignatureVerdict verifyAuthenticodeImage(std::span<const std::uint8_t> image, std::string_view expectedSigner,
                                         const std::string& trustAnchorsPem);

// The whole check on a file. Only its start (up to 1 MiB, the headers) and its end (up to 8 MiB, the
// certificate table) are held in memory; the bytes between are hashed in pieces straight from disk.
// A missing or unreadable file, or one whose headers or table lie beyond those bounds, is Unreadable.
SignatureVerdict verifyAuthenticode(const std::string& path, std::string_view expectedSigner,
                                    const std::string& trustAnchorsPem);

}  // namespace qm::os
