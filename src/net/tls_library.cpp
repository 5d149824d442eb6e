/*
 * Reports the loaded OpenSSL's version and fills a context's certificate store, first from the
 * library's default paths, then from the platform's DER-encoded roots.
 */
#include "net/tls_library.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/system_trust.h"

namespace net {

std::string tls_library_version() {
    const char* text = OpenSSL_version(OPENSSL_VERSION);
    return text != nullptr ? text : "";
}

bool trust_system_authorities(SSL_CTX* context) {
    if (SSL_CTX_set_default_verify_paths(context) != 1) return false;
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const std::string& der : platform::system_root_certificates()) {
        // d2i_X509 moves this pointer past what it parsed, so it gets a local one.
        const auto* at = reinterpret_cast<const unsigned char*>(der.data());
        X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(der.size()));
        // A certificate the library cannot read, or one the store already has, is passed over.
        if (certificate == nullptr) continue;
        X509_STORE_add_cert(store, certificate);
        // The store holds its own reference, so ours is released whether or not the add succeeded.
        X509_free(certificate);
    }
    // Unreadable certificates leave queued errors that a later queued_error() could report as its
    // own reason.
    ERR_clear_error();
    return true;
}

}  // namespace net
