#include "platform/os/authenticode.h"

#include "platform/os/authenticode_policy.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

namespace qm::os {
namespace {

using Span = std::span<const std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// PE layout

constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kLfanewOffset = 0x3c;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kCertificateDirectoryIndex = 4;
constexpr std::size_t kWinCertificateHeaderSize = 8;
constexpr std::uint16_t kWinCertRevision2 = 0x0200;
constexpr std::uint16_t kWinCertTypePkcsSignedData = 0x0002;

std::uint16_t readU16(Span data, std::size_t at) { return std::uint16_t(data[at] | (data[at + 1] << 8)); }
std::uint32_t readU32(Span data, std::size_t at) {
    return std::uint32_t(data[at]) | (std::uint32_t(data[at + 1]) << 8) | (std::uint32_t(data[at + 2]) << 16) |
           (std::uint32_t(data[at + 3]) << 24);
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes (no overflow: 64-bit
// sums of 32-bit fields).
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// The bytes of an image that the parser may read: the first bytes of a file of `size` bytes (head)
// and its last ones (tail). A file is checked without reading it whole: the headers lie at its
// start, the certificate table at its end, and everything between is only hashed. In memory, head
// and tail are both the whole image. A read of bytes that neither holds gives zeros and marks the
// view, and the parser then calls the image malformed.
class ImageView {
public:
    ImageView(Span head, Span tail, std::uint64_t size) : head_(head), tail_(tail), size_(size) {}
    explicit ImageView(Span image) : ImageView(image, image, image.size()) {}

    std::uint64_t size() const { return size_; }
    bool missedBytes() const { return missed_; }
    const std::uint8_t* bytes(std::uint64_t offset, std::uint64_t length) const {
        if (fits(offset, length, head_.size())) return head_.data() + offset;
        if (tail_.size() <= size_ && offset >= size_ - tail_.size() && fits(offset, length, size_))
            return tail_.data() + (offset - (size_ - tail_.size()));
        missed_ = true;
        return nullptr;
    }
    std::uint8_t operator[](std::uint64_t offset) const {
        const std::uint8_t* byte = bytes(offset, 1);
        return byte != nullptr ? *byte : 0;
    }
    Span subspan(std::uint64_t offset, std::uint64_t length) const {
        const std::uint8_t* start = bytes(offset, length);
        return start != nullptr ? Span(start, std::size_t(length)) : Span();
    }

private:
    Span head_;
    Span tail_;
    std::uint64_t size_;
    mutable bool missed_ = false;
};

std::uint16_t readU16(const ImageView& image, std::uint64_t at) {
    const std::uint8_t* p = image.bytes(at, 2);
    return p != nullptr ? readU16(Span(p, 2), 0) : 0;
}
std::uint32_t readU32(const ImageView& image, std::uint64_t at) {
    const std::uint8_t* p = image.bytes(at, 4);
    return p != nullptr ? readU32(Span(p, 4), 0) : 0;
}

// ---------------------------------------------------------------------------------------------
// A minimal DER reader: definite lengths, single-byte tags; everything bounds-checked.

struct DerItem {
    std::uint8_t tag = 0;
    Span content;
    Span rest;  // the bytes after the item
    std::size_t encodedLength = 0;
};

std::optional<DerItem> readDer(Span in) {
    if (in.size() < 2) return std::nullopt;
    DerItem item;
    item.tag = in[0];
    if ((item.tag & 0x1f) == 0x1f) return std::nullopt;  // multi-byte tags never occur here
    std::size_t pos = 1;
    std::uint64_t length = in[pos++];
    if (length & 0x80) {
        const std::size_t count = length & 0x7f;
        if (count == 0 || count > 4 || in.size() - pos < count) return std::nullopt;  // indefinite or huge
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | in[pos++];
    }
    if (length > in.size() - pos) return std::nullopt;
    item.content = in.subspan(pos, std::size_t(length));
    item.encodedLength = pos + std::size_t(length);
    item.rest = in.subspan(item.encodedLength);
    return item;
}

std::optional<DerItem> readDer(Span in, std::uint8_t expectedTag) {
    auto item = readDer(in);
    if (!item || item->tag != expectedTag) return std::nullopt;
    return item;
}

constexpr std::uint8_t kDerSequence = 0x30;
constexpr std::uint8_t kDerOid = 0x06;
constexpr std::uint8_t kDerNull = 0x05;
constexpr std::uint8_t kDerOctetString = 0x04;

// Content octets of the object identifiers compared below.
constexpr std::array<std::uint8_t, 10> kOidSpcPeImageData = {0x2b, 0x06, 0x01, 0x04, 0x01,
                                                             0x82, 0x37, 0x02, 0x01, 0x0f};  // 1.3.6.1.4.1.311.2.1.15
constexpr std::array<std::uint8_t, 9> kOidSha256 = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                    0x03, 0x04, 0x02, 0x01};  // 2.16.840.1.101.3.4.2.1
constexpr std::array<std::uint8_t, 9> kOidSha384 = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                    0x03, 0x04, 0x02, 0x02};  // 2.16.840.1.101.3.4.2.2
constexpr std::array<std::uint8_t, 9> kOidSha512 = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                    0x03, 0x04, 0x02, 0x03};  // 2.16.840.1.101.3.4.2.3
constexpr std::array<std::uint8_t, 5> kOidSha1 = {0x2b, 0x0e, 0x03, 0x02, 0x1a};  // 1.3.14.3.2.26
constexpr std::array<std::uint8_t, 8> kOidMd5 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05};  // 1.2.840.113549.2.5
constexpr const char* kOidSpcIndirectDataContent = "1.3.6.1.4.1.311.2.1.4";

template <std::size_t N>
bool equals(Span bytes, const std::array<std::uint8_t, N>& oid) {
    return bytes.size() == N && std::equal(bytes.begin(), bytes.end(), oid.begin());
}

// What the signer claims about the image.
struct IndirectData {
    const EVP_MD* digest = nullptr;
    Span imageHash;
    Span signedContent;  // the SpcIndirectDataContent without its outer SEQUENCE header: what is signed
};

// SpcIndirectDataContent ::= SEQUENCE {
//     data          SEQUENCE { type OBJECT IDENTIFIER (SpcPeImageData), value ANY OPTIONAL },
//     messageDigest SEQUENCE { SEQUENCE { algorithm OBJECT IDENTIFIER, parameters NULL OPTIONAL },
//                              digest OCTET STRING } }
std::optional<IndirectData> parseIndirectData(Span encoded) {
    auto outer = readDer(encoded, kDerSequence);
    if (!outer || !outer->rest.empty()) return std::nullopt;
    auto data = readDer(outer->content, kDerSequence);
    if (!data) return std::nullopt;
    auto dataType = readDer(data->content, kDerOid);
    if (!dataType || !equals(dataType->content, kOidSpcPeImageData)) return std::nullopt;
    auto digestInfo = readDer(data->rest, kDerSequence);
    if (!digestInfo || !digestInfo->rest.empty()) return std::nullopt;
    auto algorithm = readDer(digestInfo->content, kDerSequence);
    if (!algorithm) return std::nullopt;
    auto algorithmOid = readDer(algorithm->content, kDerOid);
    if (!algorithmOid) return std::nullopt;
    if (!algorithmOid->rest.empty()) {
        auto parameters = readDer(algorithmOid->rest, kDerNull);
        if (!parameters || !parameters->content.empty() || !parameters->rest.empty()) return std::nullopt;
    }
    auto digest = readDer(algorithm->rest, kDerOctetString);
    if (!digest || !digest->rest.empty()) return std::nullopt;

    IndirectData result;
    if (equals(algorithmOid->content, kOidSha256)) {
        result.digest = EVP_sha256();
    } else if (equals(algorithmOid->content, kOidSha384)) {
        result.digest = EVP_sha384();
    } else if (equals(algorithmOid->content, kOidSha512)) {
        result.digest = EVP_sha512();
    } else if (equals(algorithmOid->content, kOidSha1)) {
        result.digest = EVP_sha1();
    } else if (equals(algorithmOid->content, kOidMd5)) {
        result.digest = EVP_md5();
    } else {
        return std::nullopt;
    }
    if (digest->content.size() != std::size_t(EVP_MD_get_size(result.digest))) return std::nullopt;
    result.imageHash = digest->content;
    result.signedContent = outer->content;
    return result;
}

// ---------------------------------------------------------------------------------------------
// OpenSSL ownership

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
void freeX509Stack(STACK_OF(X509) * stack) { sk_X509_free(stack); }  // a macro in OpenSSL 3.0
using X509StackPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeX509Stack>>;

// Leaves OpenSSL's per-thread error queue empty whichever way the check ends.
struct ErrorQueueGuard {
    ~ErrorQueueGuard() { ERR_clear_error(); }
};

// Every certificate in the PEM text; anything that does not parse is skipped.
StorePtr makeAnchorStore(const std::string& pem) {
    StorePtr store(X509_STORE_new());
    if (!store) return nullptr;
    // OpenSSL 3.0 has no code-signing purpose: the chain is checked for any purpose and the
    // signer's extended key usage is checked separately.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    if (pem.empty() || pem.size() > std::size_t(INT32_MAX)) return store;
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!bio) return nullptr;
    while (X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        X509_STORE_add_cert(store.get(), cert.get());  // the store takes its own reference
    }
    return store;
}

// Feeds the bytes of one hashed range to the digest; false on a read or digest error.
using RangeReader = std::function<bool(EVP_MD_CTX* ctx, const ByteRange& range)>;

std::optional<std::vector<std::uint8_t>> imageHash(const RangeReader& feed, const AuthenticodeLayout& layout,
                                                   const EVP_MD* md) {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return std::nullopt;
    for (const ByteRange& range : layout.hashedRanges) {
        if (!feed(ctx.get(), range)) return std::nullopt;
    }
    static constexpr std::array<std::uint8_t, 8> zeros{};
    if (EVP_DigestUpdate(ctx.get(), zeros.data(), std::min(layout.zeroPadding, zeros.size())) != 1) return std::nullopt;
    std::vector<std::uint8_t> hash(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), hash.data(), &length) != 1) return std::nullopt;
    hash.resize(length);
    return hash;
}

std::string rfc2253Subject(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert), 0, XN_FLAG_RFC2253) < 0) return {};
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &text);
    return length > 0 ? std::string(text, std::size_t(length)) : std::string();
}

// One digest algorithm for the whole SignedData, shared by its one signer, and one that the default
// provider has. (PKCS7_verify also loses memory when it cannot set up a listed digest.)
bool usesOneKnownDigest(PKCS7* p7, PKCS7_SIGNER_INFO* signerInfo) {
    STACK_OF(X509_ALGOR)* algorithms = p7->d.sign->md_algs;
    if (sk_X509_ALGOR_num(algorithms) != 1 || signerInfo->digest_alg == nullptr) return false;
    const int nid = OBJ_obj2nid(sk_X509_ALGOR_value(algorithms, 0)->algorithm);
    if (nid != OBJ_obj2nid(signerInfo->digest_alg->algorithm)) return false;
    return nid == NID_md5 || nid == NID_sha1 || nid == NID_sha256 || nid == NID_sha384 || nid == NID_sha512;
}

// The digests the signer used, for the image hash and for the signature: weak ones (SHA-1, MD5)
// are read and checked like the others, so that a damaged file still counts as damaged, and are
// then refused.
bool digestsStrongEnough(const EVP_MD* imageDigest, PKCS7_SIGNER_INFO* signerInfo) {
    return digestStrongEnough(EVP_MD_get_type(imageDigest)) &&
           digestStrongEnough(OBJ_obj2nid(signerInfo->digest_alg->algorithm));
}

// A chain from the signer to one of the anchors that the code-signing rules accept.
bool trustedForCodeSigning(X509_STORE* anchors, X509* signer, STACK_OF(X509) * intermediates) {
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), anchors, signer, intermediates) != 1) return false;
    // The chain is checked at the current time (the default); time stamps are not consulted.
    if (X509_verify_cert(ctx.get()) != 1) return false;
    return chainMaySignCode(X509_STORE_CTX_get0_chain(ctx.get())) && signerMaySignCode(signer);
}

}  // namespace

namespace {

PeParseResult parseImage(const ImageView& image) {
    PeParseResult result;
    auto malformed = [&result](const char* problem) {
        result.status = PeParseStatus::Malformed;
        result.problem = problem;
        result.layout = {};
        return result;
    };
    const std::uint64_t size = image.size();

    if (size < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') return malformed("no DOS header");
    const std::uint64_t peOffset = readU32(image, kLfanewOffset);
    if (!fits(peOffset, 4 + kCoffHeaderSize, size)) return malformed("PE header outside the file");
    const std::uint8_t* peSignature = image.bytes(peOffset, 4);
    if (peSignature == nullptr || std::memcmp(peSignature, "PE\0\0", 4) != 0) return malformed("no PE signature");

    const std::uint64_t coff = peOffset + 4;
    const std::uint64_t sectionCount = readU16(image, coff + 2);
    const std::uint64_t optionalSize = readU16(image, coff + 16);
    const std::uint64_t optional = coff + kCoffHeaderSize;
    if (!fits(optional, optionalSize, size) || optionalSize < 2) return malformed("optional header outside the file");

    const std::uint16_t magic = readU16(image, optional);
    std::uint64_t directoryCountField = 0;
    std::uint64_t directories = 0;
    if (magic == 0x10b) {
        directoryCountField = 92;
        directories = 96;
    } else if (magic == 0x20b) {
        result.layout.pe32Plus = true;
        directoryCountField = 108;
        directories = 112;
    } else {
        return malformed("unknown optional header magic");
    }
    if (optionalSize < directories) return malformed("optional header too short");
    const std::uint64_t directoryCount = readU32(image, optional + directoryCountField);
    if (directoryCount <= kCertificateDirectoryIndex || directoryCount * 8 > optionalSize - directories)
        return malformed("no certificate table directory entry");

    const std::uint64_t checksumField = optional + 64;
    const std::uint64_t certificateEntry = optional + directories + kCertificateDirectoryIndex * 8;
    const std::uint64_t headersSize = readU32(image, optional + 60);
    const std::uint64_t tableOffset = readU32(image, certificateEntry);
    const std::uint64_t tableSize = readU32(image, certificateEntry + 4);

    const std::uint64_t sectionTable = optional + optionalSize;
    if (!fits(sectionTable, sectionCount * kSectionHeaderSize, size)) return malformed("section table outside the file");
    const std::uint64_t headersEnd = std::max(sectionTable + sectionCount * kSectionHeaderSize, certificateEntry + 8);
    if (headersSize < headersEnd || headersSize > size) return malformed("bad SizeOfHeaders");

    const bool isSigned = tableSize != 0;
    std::uint64_t hashedEnd = size;
    if (isSigned) {
        // The table must be the last thing in the file, after the headers, so that every byte
        // outside it is covered by the image hash.
        if (tableOffset < headersSize || tableOffset > size || tableSize != size - tableOffset)
            return malformed("certificate table is not at the end of the file");
        hashedEnd = tableOffset;
    }
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t header = sectionTable + i * kSectionHeaderSize;
        const std::uint64_t rawSize = readU32(image, header + 16);
        const std::uint64_t rawOffset = readU32(image, header + 20);
        if (rawSize != 0 && !fits(rawOffset, rawSize, hashedEnd)) return malformed("section data outside the image");
    }

    AuthenticodeLayout& layout = result.layout;
    layout.hashedRanges = {
        {0, std::size_t(checksumField)},
        {std::size_t(checksumField + 4), std::size_t(certificateEntry - checksumField - 4)},
        {std::size_t(certificateEntry + 8), std::size_t(hashedEnd - certificateEntry - 8)},
    };
    layout.zeroPadding = std::size_t((8 - hashedEnd % 8) % 8);
    if (image.missedBytes()) return malformed("headers beyond the bytes read");
    if (!isSigned) {
        result.status = PeParseStatus::Unsigned;
        return result;
    }

    // WIN_CERTIFICATE { DWORD dwLength; WORD wRevision; WORD wCertificateType; BYTE bCertificate[]; }
    // Only the first entry counts; the table may hold nothing else but its alignment padding.
    if (tableSize < kWinCertificateHeaderSize) return malformed("certificate table too short");
    const std::uint64_t entryLength = readU32(image, tableOffset);
    if (entryLength < kWinCertificateHeaderSize || entryLength > tableSize || tableSize - entryLength >= 8)
        return malformed("bad WIN_CERTIFICATE length");
    if (readU16(image, tableOffset + 4) != kWinCertRevision2 ||
        readU16(image, tableOffset + 6) != kWinCertTypePkcsSignedData)
        return malformed("not a PKCS#7 WIN_CERTIFICATE");
    const Span certificate = image.subspan(std::size_t(tableOffset + kWinCertificateHeaderSize),
                                           std::size_t(tableSize - kWinCertificateHeaderSize));
    auto der = readDer(certificate, kDerSequence);
    if (!der || der->encodedLength > entryLength - kWinCertificateHeaderSize) return malformed("certificate is not DER");
    if (der->rest.size() >= 8 || std::any_of(der->rest.begin(), der->rest.end(), [](std::uint8_t b) { return b != 0; }))
        return malformed("data after the signature");

    if (image.missedBytes()) return malformed("certificate table beyond the bytes read");
    layout.certificateTable = {std::size_t(tableOffset), std::size_t(tableSize)};
    layout.signedData = certificate.first(der->encodedLength);
    result.status = PeParseStatus::Signed;
    return result;
}

SignatureVerdict verifyImage(const ImageView& image, const RangeReader& feed, std::string_view expectedSigner,
                             const std::string& trustAnchorsPem) {
    ErrorQueueGuard errorGuard;
    const PeParseResult parsed = parseImage(image);
    if (parsed.status == PeParseStatus::Unsigned) return SignatureVerdict::Unsigned;
    if (parsed.status != PeParseStatus::Signed) return SignatureVerdict::Unreadable;
    const AuthenticodeLayout& layout = parsed.layout;

    const unsigned char* cursor = layout.signedData.data();
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, long(layout.signedData.size())));
    if (!p7 || cursor != layout.signedData.data() + layout.signedData.size()) return SignatureVerdict::Unreadable;
    if (!PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr || p7->d.sign->contents == nullptr)
        return SignatureVerdict::Unreadable;

    // The signed content must be an SpcIndirectDataContent describing a PE image.
    PKCS7* contents = p7->d.sign->contents;
    std::array<char, 64> contentType{};
    if (contents->type == nullptr || OBJ_obj2txt(contentType.data(), int(contentType.size()), contents->type, 1) <= 0 ||
        std::strcmp(contentType.data(), kOidSpcIndirectDataContent) != 0)
        return SignatureVerdict::Unreadable;
    const ASN1_TYPE* other = contents->d.other;
    if (other == nullptr || other->type != V_ASN1_SEQUENCE || other->value.sequence == nullptr)
        return SignatureVerdict::Unreadable;
    const Span indirectEncoded(other->value.sequence->data, std::size_t(other->value.sequence->length));
    const auto indirect = parseIndirectData(indirectEncoded);
    if (!indirect) return SignatureVerdict::Unreadable;

    const auto hash = imageHash(feed, layout, indirect->digest);
    if (!hash) return SignatureVerdict::Unreadable;
    if (!std::equal(hash->begin(), hash->end(), indirect->imageHash.begin(), indirect->imageHash.end()))
        return SignatureVerdict::Tampered;

    // Exactly one signer, whose certificate travels inside the SignedData.
    STACK_OF(PKCS7_SIGNER_INFO)* signerInfos = PKCS7_get_signer_info(p7.get());
    if (signerInfos == nullptr || sk_PKCS7_SIGNER_INFO_num(signerInfos) != 1) return SignatureVerdict::Unreadable;
    PKCS7_SIGNER_INFO* signerInfo = sk_PKCS7_SIGNER_INFO_value(signerInfos, 0);
    if (!usesOneKnownDigest(p7.get(), signerInfo)) return SignatureVerdict::Unreadable;
    if (!unauthenticatedAttributesAllowed(signerInfo)) return SignatureVerdict::Unreadable;
    X509StackPtr signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1) return SignatureVerdict::Unreadable;
    X509* signer = sk_X509_value(signers.get(), 0);

    StorePtr anchors = makeAnchorStore(trustAnchorsPem);
    if (!anchors) return SignatureVerdict::Unreadable;

    // The signature over the content (and the signed attributes' message digest). The chain is
    // checked on its own below so that a broken signature and an untrusted signer stay apart.
    BioPtr content(BIO_new_mem_buf(indirect->signedContent.data(), int(indirect->signedContent.size())));
    if (!content) return SignatureVerdict::Unreadable;
    if (PKCS7_verify(p7.get(), nullptr, anchors.get(), content.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) != 1)
        return SignatureVerdict::Tampered;

    if (!digestsStrongEnough(indirect->digest, signerInfo)) return SignatureVerdict::Untrusted;
    if (!trustedForCodeSigning(anchors.get(), signer, p7->d.sign->cert)) return SignatureVerdict::Untrusted;
    if (rfc2253Subject(signer) != expectedSigner) return SignatureVerdict::WrongSigner;
    return SignatureVerdict::Valid;
}

}  // namespace

PeParseResult parsePeForAuthenticode(Span image) { return parseImage(ImageView(image)); }

SignatureVerdict verifyAuthenticodeImage(Span image, std::string_view expectedSigner, const std::string& trustAnchorsPem) {
    const RangeReader fromMemory = [image](EVP_MD_CTX* ctx, const ByteRange& range) {
        return EVP_DigestUpdate(ctx, image.data() + range.offset, range.length) == 1;
    };
    return verifyImage(ImageView(image), fromMemory, expectedSigner, trustAnchorsPem);
}

SignatureVerdict verifyAuthenticode(const std::string& path, std::string_view expectedSigner,
                                    const std::string& trustAnchorsPem) {
    // A path the OS cannot take ends up here as well.
    try {
        // PE offsets are 32-bit: a larger file cannot be a valid image.
        constexpr std::uintmax_t kLargestImage = 0xffffffffu;
        // What is read whole: the start (the headers lie there) and the end (the certificate table).
        // Everything between is hashed in chunks straight from the file.
        constexpr std::uintmax_t kHeadBytes = 1u << 20;
        constexpr std::uintmax_t kTailBytes = 8u << 20;
        constexpr std::size_t kChunkBytes = 1u << 16;
        const std::filesystem::path file(std::u8string(path.begin(), path.end()));  // the path is UTF-8
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) return SignatureVerdict::Unreadable;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error || size > kLargestImage) return SignatureVerdict::Unreadable;

        std::ifstream in(file, std::ios::binary);
        auto readAt = [&in](std::uint64_t offset, std::uint8_t* into, std::size_t length) {
            in.clear();
            return bool(in.seekg(std::streamoff(offset))) &&
                   bool(in.read(reinterpret_cast<char*>(into), std::streamsize(length)));
        };
        std::vector<std::uint8_t> head(std::size_t(std::min(size, kHeadBytes)));
        std::vector<std::uint8_t> tail(std::size_t(std::min(size, kTailBytes)));
        if (!readAt(0, head.data(), head.size()) || !readAt(size - tail.size(), tail.data(), tail.size()))
            return SignatureVerdict::Unreadable;
        std::vector<std::uint8_t> chunk(kChunkBytes);
        const RangeReader fromFile = [&](EVP_MD_CTX* ctx, const ByteRange& range) {
            for (std::size_t done = 0; done < range.length;) {
                const std::size_t length = std::min(kChunkBytes, range.length - done);
                if (!readAt(range.offset + done, chunk.data(), length) ||
                    EVP_DigestUpdate(ctx, chunk.data(), length) != 1)
                    return false;  // a file that shrank while it was checked is unreadable
                done += length;
            }
            return true;
        };
        return verifyImage(ImageView(head, tail, size), fromFile, expectedSigner, trustAnchorsPem);
    } catch (const std::exception&) {
        return SignatureVerdict::Unreadable;
    }
}

}  // namespace qm::os
