/*
 * Collects the encoded bytes of the X.509 certificates in a system store, one binary string for
 * each; the list is empty when the store cannot be opened.
 */
#include "platform/system_trust.h"

#include <windows.h>
#include <wincrypt.h>

namespace platform {

// The user's ROOT store, which also shows the machine's trusted roots.
std::vector<std::string> system_root_certificates() {
    std::vector<std::string> certificates;
    HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) return certificates;
    const CERT_CONTEXT* certificate = nullptr;
    // Each call frees the context passed to it, so running to the null at the end leaves none to
    // free.
    while ((certificate = ::CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        if (certificate->dwCertEncodingType & X509_ASN_ENCODING) {
            certificates.emplace_back(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                      certificate->cbCertEncoded);
        }
    }
    ::CertCloseStore(store, 0);
    return certificates;
}

}  // namespace platform
