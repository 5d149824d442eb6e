// Where a connection's certificate check starts when no CA file is given: the authorities the
// system trusts, whether the system keeps them as files the library reads (/etc/ssl/certs) or
// in a store of its own that has to be copied in (Windows).
#include <gtest/gtest.h>

#include <memory>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/tls_library.h"

TEST(SystemTrust, AContextStartsWithTheSystemsAuthorities) {
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                   SSL_CTX_free);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(net::trust_system_authorities(context.get()));
    X509_STORE* store = SSL_CTX_get_cert_store(context.get());
    EXPECT_GT(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)), 0);
}
