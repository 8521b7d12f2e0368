// The Authenticode check against real programs signed by osslsigncode with throwaway certificates
// (tests/support/make_signed_installer.sh), made once per run in a scratch directory.
#include "platform/os/authenticode.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>

#include "tests/support/signed_installers.h"
#include "tests/support/test_paths.h"

namespace qm {

// The verdict's numeric value is the index into the names, so they must stand in the order of the
// enumerators, and a new verdict needs its name at the same place. gtest finds this operator
// through the enum's namespace and prints the word in failure messages.
std::ostream& operator<<(std::ostream& out, SignatureVerdict verdict) {
    constexpr const char* names[] = {"Valid", "Unreadable", "Unsigned", "Tampered", "Untrusted", "WrongSigner",
                                     "NoTrustAnchors"};
    return out << names[static_cast<int>(verdict)];
}

namespace {

namespace fs = std::filesystem;
using os::verifyAuthenticode;

constexpr const char* kExpectedSigner = "CN=Quillmere Installer Signing,O=Quillmere";

// Reads the whole file at once, so a mutation works on a copy in memory and the fixture on disk
// stays as it was signed.
Bytes readBytes(const fs::path& path) { return toBytes(test::readWholeFile(path)); }
// The stream is a temporary: it truncates an existing file, and its destructor flushes and closes
// it at the end of the statement, so the file is complete when the check opens it.
void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const fs::path& fixtureDir() { return test::signedInstallersDir(); }

// Reads a little-endian 32-bit value, the byte order of PE headers: the bytes 80 00 00 00 give
// 128. The caller must make sure that four bytes exist from `at` on. The last byte is widened to
// unsigned first, because a value of 0x80 or more shifted by 24 would reach the sign bit of an
// int.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// File offset of a section's raw data, read from the headers independently of the parser.
std::size_t sectionData(const Bytes& image, std::string_view name) {
    // The DOS header holds the file offset of the PE signature at 0x3c; the other header positions
    // are counted from there.
    const std::size_t pe = u32(image, 0x3c);
    const std::size_t sections = image[pe + 6] | (image[pe + 7] << 8);
    const std::size_t optionalSize = image[pe + 20] | (image[pe + 21] << 8);
    for (std::size_t i = 0; i < sections; ++i) {
        // The section table follows the optional header: 4 bytes of signature and 20 of COFF
        // header make the 24, and each section header takes 40 bytes.
        const std::size_t header = pe + 24 + optionalSize + i * 40;
        // A section name fills 8 bytes and is padded with zeros only when shorter. The view ends
        // at the first zero, and the cut to 8 stops a name of full length from running on into the
        // next field.
        if (std::string_view(reinterpret_cast<const char*>(&image[header])).substr(0, 8) == name)
            return u32(image, header + 20);
    }
    // Throwing fails the test that asked, where a made-up offset would let a mutation hit some
    // other byte.
    throw std::runtime_error("no section " + std::string(name));
}

// Offset of the signer's signature value (the RSA signature bytes) inside the file.
std::size_t signatureValue(const Bytes& image) {
    // Parses the signature to learn the value's bytes, then searches the image for them to turn
    // them into a file offset. Were they not found, the result would be at least the image size,
    // which flipAt refuses through its checked access.
    const auto parsed = os::parsePeForAuthenticode(image);
    if (parsed.status != os::PeParseStatus::Signed) throw std::runtime_error("not signed");
    // d2i_PKCS7 advances the pointer it is given, so it gets a copy and the layout's own view
    // keeps its start.
    const unsigned char* cursor = parsed.layout.signedData.data();
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(
        d2i_PKCS7(nullptr, &cursor, long(parsed.layout.signedData.size())), PKCS7_free);
    // The value belongs to p7 and is only borrowed here; it lives until p7 is released at the end
    // of the function, after the search.
    const ASN1_OCTET_STRING* value = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0)->enc_digest;
    const auto at = std::search(image.begin(), image.end(), value->data, value->data + value->length);
    return std::size_t(at - image.begin());
}

// Takes the offset without looking at the parser's status, so it is meant for signed images.
std::size_t certificateTableOffset(const Bytes& image) {
    return os::parsePeForAuthenticode(image).layout.certificateTable.offset;
}

using Mutation = std::function<void(Bytes&)>;
// The offset is worked out when the mutation runs, from the very bytes being changed, so the case
// table can be built without reading a file. The XOR changes the byte whatever its value, and at()
// throws for an offset outside the image.
Mutation flipAt(std::function<std::size_t(const Bytes&)> where) {
    return [where](Bytes& b) { b.at(where(b)) ^= 0x01; };
}
// The length is computed from the full image before the resize. It must not exceed the present
// size, because resize would then append zeros instead of cutting.
Mutation truncateTo(std::function<std::size_t(const Bytes&)> length) {
    return [length](Bytes& b) { b.resize(length(b)); };
}
// Wraps a constant as an offset function, so that flipAt and truncateTo take fixed and computed
// positions alike.
std::function<std::size_t(const Bytes&)> fixed(std::size_t n) {
    return [n](const Bytes&) { return n; };
}

// Adds an unauthenticated attribute of `nid` holding an OCTET STRING of `size` bytes to the signer of
// a signed PE32+ image and rewrites its certificate table. Nothing signed changes: only the rules
// about what may travel beside the signature can refuse the result.
void addUnauthenticatedAttribute(Bytes& image, int nid, std::size_t size) {
    const auto parsed = os::parsePeForAuthenticode(image);
    // Only PE32+ is taken because the directory entry patched at the end is located with the PE32+
    // offset of 112.
    if (parsed.status != os::PeParseStatus::Signed || !parsed.layout.pe32Plus) throw std::runtime_error("not signed PE32+");
    const unsigned char* cursor = parsed.layout.signedData.data();
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(
        d2i_PKCS7(nullptr, &cursor, long(parsed.layout.signedData.size())), PKCS7_free);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    const std::string filler(size, 'x');
    ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char*>(filler.data()), int(size));
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
    // On success the signer owns the value, which is then freed together with p7. This call fills
    // the unauthenticated set; signed attributes have a call of their own, and adding there would
    // change what the signature covers.
    if (PKCS7_add_attribute(signer, nid, V_ASN1_OCTET_STRING, value) != 1) throw std::runtime_error("attribute");
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_PKCS7 allocates the buffer itself; it is released with
    // OPENSSL_free once its bytes are in the image.
    const int length = i2d_PKCS7(p7.get(), &der);
    if (length <= 0) throw std::runtime_error("encoding");
    const std::size_t table = parsed.layout.certificateTable.offset;
    // The entry's own length counts its 8-byte header and the DER but not the padding, while the
    // table length is rounded up to 8. An entry of 1501 bytes gives (1501 + 7) / 8 * 8 = 1504, so
    // three zeros follow it.
    const std::uint32_t entryLength = std::uint32_t(8 + length);
    const std::uint32_t tableLength = (entryLength + 7) / 8 * 8;
    // Drops the old table, which ends the file. The layout's signedData points into those bytes
    // and must not be used from here on; p7 and der hold their own copies.
    image.resize(table);
    for (int i = 0; i < 4; ++i) image.push_back(std::uint8_t(entryLength >> (8 * i)));
    image.insert(image.end(), {0x00, 0x02, 0x02, 0x00});  // revision 2.0, PKCS#7 SignedData
    image.insert(image.end(), der, der + length);
    image.resize(table + tableLength, 0);
    OPENSSL_free(der);
    // The certificate table is entry 4 of the data directories, 8 bytes each, which start 112
    // bytes into a PE32+ optional header.
    const std::size_t entry = u32(image, 0x3c) + 24 + 112 + 4 * 8;
    // Only the size, the second half of the entry, is rewritten: the new table starts at the old
    // offset. The entry is left out of the image hash, so this does not disturb the signature.
    for (int i = 0; i < 4; ++i) image[entry + 4 + i] = std::uint8_t(tableLength >> (8 * i));
}
// Captures its arguments by value, since the mutation runs long after the table row was built.
Mutation withUnauthenticatedAttribute(int nid, std::size_t size) {
    return [nid, size](Bytes& b) { addUnauthenticatedAttribute(b, nid, size); };
}

// Which trust anchors a case hands to the check; anchorsText turns the choice into PEM text when
// the case runs.
enum class Anchors { Ca, OtherCa, Both, Empty, Garbage };

// One row of the table. Rows are filled by position, so a row that sets the anchors must give
// nullptr for the mutation, and one that sets the signer must give both.
struct Case {
    // Serves as the gtest case name and as the directory of the mutated copy, so it must be unique
    // and made of letters, digits or underscores.
    const char* name;
    const char* file;             // in the fixture directory
    SignatureVerdict expected;
    // When null, the fixture itself is checked in place. MissingFile relies on this: its path goes
    // straight to the check without being read here.
    Mutation mutate = nullptr;    // applied to a copy of the file
    Anchors anchors = Anchors::Ca;
    const char* signer = kExpectedSigner;
};

// gtest picks this up by its name to describe a parameter; otherwise it would dump the bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// For Both, the CA that did not sign comes first, so a check that read only the first certificate
// of the text would fail AnchorAmongOthers.
std::string anchorsText(Anchors anchors) {
    switch (anchors) {
    case Anchors::Ca: return test::readWholeFile(fixtureDir() / "ca.pem");
    case Anchors::OtherCa: return test::readWholeFile(fixtureDir() / "other-ca.pem");
    case Anchors::Both: return test::readWholeFile(fixtureDir() / "other-ca.pem") + test::readWholeFile(fixtureDir() / "ca.pem");
    case Anchors::Empty: return "";
    case Anchors::Garbage: return "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
    }
    // Every enumerator returns above; this gives the function a result on the path after the
    // switch.
    return "";
}

// The rows also fix which verdict wins when several could apply. signed-sha1.exe is Untrusted as
// it stands but Tampered once its signature value is changed, so damage is reported ahead of an
// unaccepted digest. signed.exe against another CA is Untrusted even though its signer name
// matches. Mutations that break the structure, such as truncation or appended data, expect
// Unreadable.
const Case kCases[] = {
    {"SignedSha256", "signed.exe", SignatureVerdict::Valid},
    {"Signed32Bit", "signed32.exe", SignatureVerdict::Valid},
    {"SignedThroughIntermediateInSignature", "signed-intermediate.exe", SignatureVerdict::Valid},
    {"SignedSha384", "signed-sha384.exe", SignatureVerdict::Valid},
    {"SignedSha512", "signed-sha512.exe", SignatureVerdict::Valid},
    {"ThroughIntermediateLimitedToCodeSigning", "codesign-intermediate.exe", SignatureVerdict::Valid},
    {"EcP256Signer", "ec-p256.exe", SignatureVerdict::Valid},
    {"WithTimeStamp", "timestamped.exe", SignatureVerdict::Valid},
    {"WithSmallCountersignatureAttribute", "signed.exe", SignatureVerdict::Valid,
     withUnauthenticatedAttribute(NID_pkcs9_countersignature, 1000)},
    {"AnchorAmongOthers", "signed.exe", SignatureVerdict::Valid, nullptr, Anchors::Both},
    {"ChecksumFieldIsNotHashed", "signed.exe", SignatureVerdict::Valid,
     flipAt([](const Bytes& b) { return u32(b, 0x3c) + 24 + 64; })},

    {"Unsigned", "unsigned.exe", SignatureVerdict::Unsigned},
    {"Unsigned32Bit", "unsigned32.exe", SignatureVerdict::Unsigned},

    {"CodeByteFlipped", "signed.exe", SignatureVerdict::Tampered, flipAt([](const Bytes& b) { return sectionData(b, ".text") + 100; })},
    {"CodeByteFlipped32Bit", "signed32.exe", SignatureVerdict::Tampered, flipAt([](const Bytes& b) { return sectionData(b, ".text"); })},
    {"HeaderByteFlipped", "signed.exe", SignatureVerdict::Tampered, flipAt(fixed(0x4e))},  // DOS stub text
    {"DataAfterSectionsFlipped", "signed.exe", SignatureVerdict::Tampered,
     flipAt([](const Bytes& b) { return certificateTableOffset(b) - 1; })},
    {"SignatureValueFlipped", "signed.exe", SignatureVerdict::Tampered,
     flipAt([](const Bytes& b) { return signatureValue(b) + 40; })},
    {"SignatureValueFlippedSha1", "signed-sha1.exe", SignatureVerdict::Tampered,
     flipAt([](const Bytes& b) { return signatureValue(b) + 40; })},

    {"WinCertificateRevisionFlipped", "signed.exe", SignatureVerdict::Unreadable,
     flipAt([](const Bytes& b) { return certificateTableOffset(b) + 5; })},
    {"UnknownDigestAlgorithmInSignedData", "signed.exe", SignatureVerdict::Unreadable,
     [](Bytes& b) {  // the first SHA-256 identifier in the table is the SignedData's digestAlgorithms
         const std::uint8_t sha256[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
         // The search starts at the certificate table, so an equal byte sequence in the program
         // cannot be hit; changing that one would alter the hashed image instead.
         auto at = std::search(b.begin() + std::ptrdiff_t(certificateTableOffset(b)), b.end(), std::begin(sha256), std::end(sha256));
         // Replaces the last byte of the identifier. Its length stays the same, so the surrounding
         // DER still parses and only the algorithm becomes unknown.
         at[10] = 0x7f;
     }},
    {"SignatureBlobNotDer", "signed.exe", SignatureVerdict::Unreadable,
     flipAt([](const Bytes& b) { return certificateTableOffset(b) + 8; })},
    {"DataAppendedAfterSignature", "signed.exe", SignatureVerdict::Unreadable,
     [](Bytes& b) { b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7, 8}); }},
    {"TruncatedToOneByte", "signed.exe", SignatureVerdict::Unreadable, truncateTo(fixed(1))},
    {"TruncatedInDosHeader", "signed.exe", SignatureVerdict::Unreadable, truncateTo(fixed(63))},
    {"TruncatedInPeHeaders", "signed.exe", SignatureVerdict::Unreadable, truncateTo(fixed(300))},
    {"TruncatedInSections", "signed.exe", SignatureVerdict::Unreadable, truncateTo(fixed(5000))},
    {"TruncatedBeforeCertificateTable", "signed.exe", SignatureVerdict::Unreadable, truncateTo(certificateTableOffset)},
    {"TruncatedInWinCertificateHeader", "signed.exe", SignatureVerdict::Unreadable,
     truncateTo([](const Bytes& b) { return certificateTableOffset(b) + 4; })},
    {"TruncatedInSignature", "signed.exe", SignatureVerdict::Unreadable,
     truncateTo([](const Bytes& b) { return b.size() - 100; })},
    {"TruncatedByOneByte", "signed.exe", SignatureVerdict::Unreadable, truncateTo([](const Bytes& b) { return b.size() - 1; })},
    {"UnauthenticatedBlob", "unauthenticated-blob.exe", SignatureVerdict::Unreadable},
    {"NestedSignature", "nested.exe", SignatureVerdict::Unreadable},
    {"MegabytesOfCountersignatureAttribute", "signed.exe", SignatureVerdict::Unreadable,
     withUnauthenticatedAttribute(NID_pkcs9_countersignature, 3 * 1024 * 1024)},
    {"UnauthenticatedAttributeOfOtherKind", "signed.exe", SignatureVerdict::Unreadable,
     withUnauthenticatedAttribute(NID_pkcs9_unstructuredName, 100)},
    {"NotAPe", "ca.pem", SignatureVerdict::Unreadable},
    {"EmptyFile", "signed.exe", SignatureVerdict::Unreadable, truncateTo(fixed(0))},
    {"MissingFile", "no-such-file.exe", SignatureVerdict::Unreadable},

    {"WrongSigner", "wrongsigner.exe", SignatureVerdict::WrongSigner},
    {"ExpectedSignerComparedExactly", "signed.exe", SignatureVerdict::WrongSigner, nullptr, Anchors::Ca,
     "CN=Quillmere Installer Signing, O=Quillmere"},
    {"ExpectedSignerEmpty", "signed.exe", SignatureVerdict::WrongSigner, nullptr, Anchors::Ca, ""},

    {"SelfSigned", "selfsigned.exe", SignatureVerdict::Untrusted},
    {"ChainToCaThatIsNoAnchor", "other-ca-signed.exe", SignatureVerdict::Untrusted},
    {"ValidFileAgainstOtherAnchor", "signed.exe", SignatureVerdict::Untrusted, nullptr, Anchors::OtherCa},
    {"NoExtendedKeyUsage", "noeku.exe", SignatureVerdict::Untrusted},
    {"ServerAuthOnly", "serverauth.exe", SignatureVerdict::Untrusted},
    {"SignerIsACertificateAuthority", "ca-signer.exe", SignatureVerdict::Untrusted},
    {"IntermediateLimitedToServerAuth", "serverauth-intermediate.exe", SignatureVerdict::Untrusted},
    // Weak keys and digests, anywhere in the signature or the chain.
    {"Rsa1024Signer", "rsa1024.exe", SignatureVerdict::Untrusted},
    {"Dsa1024Signer", "dsa1024.exe", SignatureVerdict::Untrusted},
    {"EcP192Signer", "ec-p192.exe", SignatureVerdict::Untrusted},
    {"Sha1ImageHashAndSignature", "signed-sha1.exe", SignatureVerdict::Untrusted},
    {"Md5ImageHashAndSignature", "signed-md5.exe", SignatureVerdict::Untrusted},
    {"SignerCertificateSignedWithSha1", "sha1-cert.exe", SignatureVerdict::Untrusted},
    {"SignerCertificateSignedWithMd5", "md5-cert.exe", SignatureVerdict::Untrusted},
    {"IntermediateSignedWithSha1", "sha1-intermediate.exe", SignatureVerdict::Untrusted},
    {"EmptyAnchors", "signed.exe", SignatureVerdict::Untrusted, nullptr, Anchors::Empty},
    {"GarbageAnchors", "signed.exe", SignatureVerdict::Untrusted, nullptr, Anchors::Garbage},
};

// Carries no state of its own; each row of kCases becomes one test.
class AuthenticodeCase : public ::testing::TestWithParam<Case> {};

TEST_P(AuthenticodeCase, GivesVerdict) {
    const Case& c = GetParam();
    fs::path path = fixtureDir() / c.file;
    if (c.mutate) {
        Bytes bytes = readBytes(path);
        c.mutate(bytes);
        // Every mutated copy gets a directory named after its case, so cases do not overwrite each
        // other although the file name is the same, and the fixtures stay unchanged for later
        // tests.
        path = fixtureDir() / "cases" / c.name / "VELDKAP.exe.tmp";
        fs::create_directories(path.parent_path());
        writeBytes(path, bytes);
    }
    // Goes through the path-based entry point, so opening and reading the file are tested along
    // with the verdict.
    EXPECT_EQ(verifyAuthenticode(path.string(), c.signer, anchorsText(c.anchors)), c.expected);
}

// The last argument names each test after its row instead of a running number, so a single case
// can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Installers, AuthenticodeCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte of the image outside the CheckSum field is covered: flipping any of them before the
// certificate table (headers, sections, trailing data, directory entry) is never accepted.
TEST(AuthenticodeCoverage, EveryFlippedImageByteIsRejected) {
    for (const char* file : {"signed32.exe", "signed.exe"}) {
        const Bytes original = readBytes(fixtureDir() / file);
        const std::string anchors = anchorsText(Anchors::Ca);
        // CheckSum lies 64 bytes into the optional header in both the 32-bit and the PE32+ form,
        // so one formula serves both files.
        const std::size_t checksum = u32(original, 0x3c) + 24 + 64;
        const std::size_t tableOffset = certificateTableOffset(original);
        // With an offset of 0 the loop below would not run and the test would pass without having
        // checked anything.
        ASSERT_GT(tableOffset, 0u);
        Bytes image = original;
        for (std::size_t i = 0; i < tableOffset; ++i) {
            // The four CheckSum bytes are not hashed, so flipping them would rightly leave the
            // file Valid.
            if (i >= checksum && i < checksum + 4) continue;
            image[i] ^= 0x80;
            const auto verdict = os::verifyAuthenticodeImage(image, kExpectedSigner, anchors);
            // The byte is restored before the assertion, so each round differs from the signed
            // file in exactly one byte.
            image[i] ^= 0x80;
            // Asks only for a verdict other than Valid: depending on the byte, a flip may break
            // the header structure, hide the signature or change the hash.
            ASSERT_NE(verdict, SignatureVerdict::Valid) << file << " byte " << i;
        }
        // Shows that the untouched image is accepted and that every flip was undone; without it, a
        // check that refused everything would pass.
        EXPECT_EQ(os::verifyAuthenticodeImage(image, kExpectedSigner, anchors), SignatureVerdict::Valid) << file;
    }
}

// The parser's excluded ranges sit where the PE format puts them for both header forms.
TEST(AuthenticodeParser, ExcludesChecksumAndCertificateEntryOfBothHeaderForms) {
    // directoryOffset is where the data directories start in the optional header: 96 bytes in for
    // the 32-bit form, 112 for PE32+.
    struct Form { const char* file; bool pe32Plus; std::size_t directoryOffset; };
    for (const Form form : {Form{"signed32.exe", false, 96}, Form{"signed.exe", true, 112}}) {
        const Bytes image = readBytes(fixtureDir() / form.file);
        const auto parsed = os::parsePeForAuthenticode(image);
        ASSERT_EQ(parsed.status, os::PeParseStatus::Signed) << form.file << ": " << parsed.problem;
        const auto& layout = parsed.layout;
        const std::size_t optional = u32(image, 0x3c) + 24;
        // For the 32-bit form this is optional + 96 + 32 = optional + 128, for PE32+ optional +
        // 144.
        const std::size_t entry = optional + form.directoryOffset + 4 * 8;
        EXPECT_EQ(layout.pe32Plus, form.pe32Plus);
        // Two holes, CheckSum and the certificate entry, cut the image into three ranges. The
        // assertion stops the test before the indexing below could go out of bounds.
        ASSERT_EQ(layout.hashedRanges.size(), 3u);
        EXPECT_EQ(layout.hashedRanges[0].offset + layout.hashedRanges[0].length, optional + 64);
        EXPECT_EQ(layout.hashedRanges[1].offset, optional + 68);
        EXPECT_EQ(layout.hashedRanges[1].offset + layout.hashedRanges[1].length, entry);
        EXPECT_EQ(layout.hashedRanges[2].offset, entry + 8);
        // Unlike the other directories, the certificate entry holds a file offset, not a virtual
        // address, so it compares directly with the table's offset.
        EXPECT_EQ(layout.certificateTable.offset, u32(image, entry));
        EXPECT_EQ(layout.hashedRanges[2].offset + layout.hashedRanges[2].length, layout.certificateTable.offset);
        EXPECT_EQ(layout.certificateTable.offset + layout.certificateTable.length, image.size());
        EXPECT_EQ(layout.zeroPadding, 0u);  // the signer aligned the table to 8 bytes
        ASSERT_FALSE(layout.signedData.empty());
        // The DER starts after the 8-byte entry header. Comparing pointers also shows that
        // signedData is a view into the caller's image, which must therefore outlive the layout.
        EXPECT_EQ(layout.signedData.data(), image.data() + layout.certificateTable.offset + 8);
    }
}

// Data after the sections that does not end on an 8-byte boundary is hashed followed by zero
// padding, as the signer hashes it. The signer also wrote that padding into the file; with it
// removed (the table moved up to the unaligned offset), the signature must still be valid.
TEST(AuthenticodeParser, UnalignedImageEndIsHashedWithZeroPadding) {
    const std::size_t dataEnd = readBytes(fixtureDir() / "unsigned.exe").size() + 3;  // the 3 overlay bytes
    Bytes image = readBytes(fixtureDir() / "overlay-signed.exe");
    const std::size_t tableOffset = certificateTableOffset(image);
    // The signer rounded the table up to 8 bytes: data ending at 1003 would put it at 1008, with 5
    // bytes of padding between.
    ASSERT_EQ(tableOffset, (dataEnd + 7) / 8 * 8);
    // If the data already ended on a boundary there would be no padding, and the rest would prove
    // nothing.
    ASSERT_GT(tableOffset, dataEnd);
    const std::string anchors = anchorsText(Anchors::Ca);
    ASSERT_EQ(os::verifyAuthenticodeImage(image, kExpectedSigner, anchors), SignatureVerdict::Valid);

    // Removes just the padding, so the table now begins directly at dataEnd.
    image.erase(image.begin() + std::ptrdiff_t(dataEnd), image.begin() + std::ptrdiff_t(tableOffset));
    const std::size_t entry = u32(image, 0x3c) + 24 + 112 + 4 * 8;
    // Points the directory entry at the moved table; its size is unchanged. The entry is not
    // hashed, so the signature can still hold.
    for (int i = 0; i < 4; ++i) image[entry + i] = std::uint8_t(dataEnd >> (8 * i));
    const auto parsed = os::parsePeForAuthenticode(image);
    ASSERT_EQ(parsed.status, os::PeParseStatus::Signed) << parsed.problem;
    EXPECT_EQ(parsed.layout.zeroPadding, tableOffset - dataEnd);
    EXPECT_EQ(os::verifyAuthenticodeImage(image, kExpectedSigner, anchors), SignatureVerdict::Valid);

    image[dataEnd - 1] ^= 0x01;  // the overlay data itself is still covered
    EXPECT_EQ(os::verifyAuthenticodeImage(image, kExpectedSigner, anchors), SignatureVerdict::Tampered);
}

// The address space this process has mapped now, in bytes (VmSize of /proc/self/status).
std::uint64_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;  // in kB
    // Reached only when the status file has no such line or cannot be read.
    return 0;
}

// A file is checked from disk piece by piece: an installer far larger than the memory the check
// may take still verifies, and its middle, beyond the start and the end that are read whole (the
// headers, the certificate table), is hashed in full.
TEST(AuthenticodeFile, LargeInstallerIsHashedFromDiskInFull) {
    const fs::path dir = fixtureDir() / "large";
    fs::create_directories(dir);
    Bytes image = readBytes(fixtureDir() / "unsigned.exe");
    const std::size_t programEnd = image.size();
    constexpr std::size_t kOverlay = 96u << 20;
    image.resize(programEnd + kOverlay, 0x5a);  // 96 MiB of overlay after the program
    writeBytes(dir / "large-unsigned.exe", image);
    // Releases the 96 MiB buffer, which would otherwise count towards the address space the child
    // takes as its starting point.
    image = Bytes();
    const std::string sign = "osslsigncode sign -certs '" + (fixtureDir() / "signing.pem").string() + "' -key '" +
                             (fixtureDir() / "signing.key").string() + "' -h sha256 -n Setup -in '" +
                             (dir / "large-unsigned.exe").string() + "' -out '" + (dir / "large.exe").string() +
                             "' >/dev/null";
    // Fails when the signing tool is absent as well as when signing fails. The overlay was added
    // before signing, so the signature covers it.
    ASSERT_EQ(std::system(sign.c_str()), 0);
    fs::remove(dir / "large-unsigned.exe");
    const std::string anchors = anchorsText(Anchors::Ca);

    // Checked in a child whose address space may grow by 32 MiB only: a third of the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the soft limit is lowered, and it is relative to what is mapped already: a child
        // that maps 50 MiB may reach 82 MiB, too little to load the file of over 96 MiB whole.
        const rlimit limit{mappedBytes() + (32u << 20), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        // _exit ends the child without running the parent's exit handlers, flushing its copied
        // buffers or going on with the test suite. The code is 0 for Valid, 1 for any other
        // verdict and 2 when the limit could not be set.
        _exit(verifyAuthenticode((dir / "large.exe").string(), kExpectedSigner, anchors) == SignatureVerdict::Valid ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal, for example after an uncaught allocation failure, fails the
    // first condition. The status printed is the raw wait value: on Linux exit code 1 shows as 256
    // and 2 as 512.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not Valid within the memory bound (status " << status << ")";

    // A changed byte anywhere is seen: in the middle, right after the program, near the end.
    for (std::uint64_t at : {std::uint64_t(programEnd + kOverlay / 2), std::uint64_t(programEnd + 1),
                             std::uint64_t(fs::file_size(dir / "large.exe") - (9u << 20))}) {
        SCOPED_TRACE(at);
        // Each round starts from a fresh copy of the signed file, so one changed byte is the only
        // difference.
        fs::copy_file(dir / "large.exe", dir / "large-changed.exe", fs::copy_options::overwrite_existing);
        // Opening for both reading and writing keeps the contents; ios::out alone would empty the
        // file.
        std::fstream file(dir / "large-changed.exe", std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(std::streamoff(at));
        const char byte = char(file.get() ^ 0x01);
        // Reading the byte moved the file position past it, so the stream must go back before
        // writing. A seek is also required when a file stream switches from reading to writing.
        file.seekp(std::streamoff(at));
        file.put(byte);
        // Closing flushes the changed byte to disk before the check opens the file by its path.
        file.close();
        EXPECT_EQ(verifyAuthenticode((dir / "large-changed.exe").string(), kExpectedSigner, anchors),
                  SignatureVerdict::Tampered);
    }
    // Clears away two files of more than 96 MiB each. A failed EXPECT above still gets here, while
    // a failed ASSERT leaves the test early.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
