#include "platform/os/authenticode_policy.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstring>

namespace qm::os {
namespace {

// Microsoft's RFC 3161 time stamp, carried as an unauthenticated attribute of the signer.
constexpr const char* kOidRfc3161TimeStamp = "1.3.6.1.4.1.311.3.3.1";

bool extensionsReadable(X509* cert) { return !(X509_get_extension_flags(cert) & EXFLAG_INVALID); }

bool allowsCodeSigning(X509* cert) {
    const std::uint32_t flags = X509_get_extension_flags(cert);
    if (!(flags & EXFLAG_XKUSAGE)) return true;  // no restriction
    return (X509_get_extended_key_usage(cert) & (XKU_CODE_SIGN | XKU_ANYEKU)) != 0;
}

bool keyStrongEnough(X509* cert) {
    const EVP_PKEY* key = X509_get0_pubkey(cert);
    if (key == nullptr) return false;
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS: return EVP_PKEY_get_bits(key) >= kMinimumRsaBits;
    case EVP_PKEY_EC: return EVP_PKEY_get_bits(key) >= kMinimumEcBits;
    default: return false;  // DSA, and kinds nobody signs installers with
    }
}

// The digest the issuer signed the certificate with (for RSA-PSS, the one its parameters name).
bool certificateSignatureStrongEnough(X509* cert) {
    int digestNid = NID_undef;
    return X509_get_signature_info(cert, &digestNid, nullptr, nullptr, nullptr) == 1 && digestStrongEnough(digestNid);
}

bool isTimeStampOrCountersignature(const ASN1_OBJECT* type) {
    if (type == nullptr) return false;
    if (OBJ_obj2nid(type) == NID_pkcs9_countersignature) return true;
    char text[64] = {};
    return OBJ_obj2txt(text, int(sizeof text), type, 1) > 0 && std::strcmp(text, kOidRfc3161TimeStamp) == 0;
}

}  // namespace

bool signerMaySignCode(X509* signer) {
    if (signer == nullptr || !extensionsReadable(signer)) return false;
    // A certificate authority issues certificates; an installer signed with one is not signed by
    // the publisher it names.
    if (X509_check_ca(signer) != 0) return false;
    const std::uint32_t flags = X509_get_extension_flags(signer);
    // Code signing needs the codeSigning extended key usage itself: an absent extension does not grant it.
    if (!(flags & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN)) return false;
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE)) return false;
    return true;
}

bool digestStrongEnough(int digestNid) {
    return digestNid == NID_sha256 || digestNid == NID_sha384 || digestNid == NID_sha512;
}

bool chainMaySignCode(STACK_OF(X509) * chain) {
    const int count = sk_X509_num(chain);
    if (count < 1) return false;
    for (int i = 0; i < count; ++i) {
        X509* cert = sk_X509_value(chain, i);
        if (cert == nullptr || !extensionsReadable(cert) || !keyStrongEnough(cert)) return false;
        // The last certificate of a verified chain is the anchor.
        if (i < count - 1 && !certificateSignatureStrongEnough(cert)) return false;
        // Entry 0 is the signer, checked on its own; an issuer limited to other usages cannot
        // hand code signing down.
        if (i > 0 && !allowsCodeSigning(cert)) return false;
    }
    return true;
}

bool unauthenticatedAttributesAllowed(PKCS7_SIGNER_INFO* signerInfo) {
    const STACK_OF(X509_ATTRIBUTE)* attributes = signerInfo->unauth_attr;
    std::size_t total = 0;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
        if (!isTimeStampOrCountersignature(X509_ATTRIBUTE_get0_object(attribute))) return false;
        const int length = i2d_X509_ATTRIBUTE(attribute, nullptr);
        if (length <= 0) return false;
        total += std::size_t(length);
        if (total > kMaxUnauthenticatedAttributeBytes) return false;
    }
    return true;
}

}  // namespace qm::os
