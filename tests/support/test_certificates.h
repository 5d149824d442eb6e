// The throwaway certificates of the TLS tests, made once per test program with the openssl
// command-line tool (make_test_certificates.sh) in a private directory removed at exit.
#pragma once

#include <string>

namespace testing_support {

// The path of certificate NAME without its ending (NAME.pem, NAME.key), as start_tls takes it:
//   "server"    127.0.0.1 and localhost, signed by the test authority
//   "other"     the name mail.other.test, signed by the test authority
//   "ipv6"      the address ::1 alone (an IP entry), signed by the test authority
//   "expired"   127.0.0.1 and localhost, signed by the test authority, expired in 2020
//   "stranger"  127.0.0.1 and localhost, signed by an authority nobody trusts
std::string test_certificate(const std::string& name);
// The test authority's certificate, for -cafile:.
std::string test_authority_file();

}  // namespace testing_support
