/*
 * Tests whether a PEM text carries a certificate by letting OpenSSL parse it; dates, signatures
 * and chain are not looked at.
 */
#include "platform/os/trust_anchors.h"

#include <climits>
#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace qm::os {

bool pemHoldsCertificate(const std::string& pem) {
    // BIO_new_mem_buf takes an int length and reads a negative one as "null-terminated", hence the
    // upper limit.
    if (pem.empty() || pem.size() > std::size_t(INT_MAX)) return false;
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    if (!bio) return false;
    const std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                          &X509_free);
    ERR_clear_error();  // a text without a certificate leaves "no start line" behind
    return cert != nullptr;
}

}  // namespace qm::os
