#pragma once
// What the Authenticode check demands of a signature beyond "it verifies": which certificates may
// sign an installer, which chains are good enough, and what may travel unsigned beside the
// signature. Kept apart from reading and hashing the file, which do not depend on these rules.
#include <cstddef>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace qm::os {

// The smallest RSA modulus accepted anywhere in the chain.
inline constexpr int kMinimumRsaBits = 2048;

// The most bytes of unauthenticated attributes (time stamps, countersignatures) a signer may
// carry. A time stamp with its authority's certificates is a few kilobytes.
inline constexpr std::size_t kMaxUnauthenticatedAttributeBytes = 64 * 1024;

// The signer itself: allowed to sign code (extended key usage codeSigning; digitalSignature when
// key usage is restricted) and not a certificate authority.
bool signerMaySignCode(X509* signer);

// The verified chain from the signer up to the anchor: no RSA key shorter than kMinimumRsaBits,
// and every certificate above the signer that restricts its extended key usage allows code
// signing (or any usage).
bool chainMaySignCode(STACK_OF(X509) * chain);

// The signer's unauthenticated attributes: only countersignatures and RFC 3161 time stamps, at
// most kMaxUnauthenticatedAttributeBytes in all. Nothing in them is covered by the signature.
bool unauthenticatedAttributesAllowed(PKCS7_SIGNER_INFO* signerInfo);

}  // namespace qm::os
