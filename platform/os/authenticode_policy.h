#pragma once
// What the Authenticode check demands of a signature beyond "it verifies": which certificates may
// sign an installer, which chains are good enough, and what may travel unsigned beside the
// signature. Kept apart from reading and hashing the file, which do not depend on these rules.
#include <cstddef>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace qm::os {

// The smallest keys accepted anywhere in the chain: RSA modulus and elliptic-curve order. Other
// kinds of key (DSA among them) are not accepted at all.
inline constexpr int kMinimumRsaBits = 2048;
inline constexpr int kMinimumEcBits = 256;

// The most bytes of unauthenticated attributes (time stamps, countersignatures) a signer may
// carry. A time stamp with its authority's certificates is a few kilobytes.
inline constexpr std::size_t kMaxUnauthenticatedAttributeBytes = 64 * 1024;

// The signer itself: allowed to sign code (extended key usage codeSigning; digitalSignature when
// key usage is restricted) and not a certificate authority.
bool signerMaySignCode(X509* signer);

// A digest strong enough for the image hash, the signature and the certificates: SHA-256, SHA-384
// or SHA-512 (not SHA-1, not MD5). Takes an OpenSSL NID.
bool digestStrongEnough(int digestNid);

// The verified chain from the signer up to the anchor: every key an RSA key of at least
// kMinimumRsaBits or an EC key of at least kMinimumEcBits, every certificate below the anchor signed
// with a strong digest (the anchor's own signature says nothing: it is trusted for being shipped),
// and every certificate above the signer that restricts its extended key usage allows code signing
// (or any usage).
bool chainMaySignCode(STACK_OF(X509) * chain);

// The signer's unauthenticated attributes: only countersignatures and RFC 3161 time stamps, at
// most kMaxUnauthenticatedAttributeBytes in all. Nothing in them is covered by the signature.
bool unauthenticatedAttributesAllowed(PKCS7_SIGNER_INFO* signerInfo);

}  // namespace qm::os
