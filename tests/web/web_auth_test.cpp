// Basic authentication of a web request: the credentials taken from the environment, and the
// status responses of the refusals.
#include "web/web_auth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web_fixture.h"

using web_testing::CapturedOutput;
using web_testing::ScopedEnvironment;

namespace {

using MaybeText = std::optional<std::string>;

struct AuthCase {
    MaybeText auth_type;
    MaybeText authorization;
    int result;
    std::string out;   // what the refusal writes
    std::string user;  // after success
    std::string pass;
};

const std::string kNeeded = "Status: 401 AUTHORIZATION NEEDED\n\n";
const std::string kUnsupported = "Status: 403 UNSUPPORTED AUTHENTICATION TYPE\n\n";
const std::string kBad = "Status: 400 BAD REQUEST\n\n";

// Reads the login with the case's variables set and checks the outcome.
void expect_login(const AuthCase& c) {
    ScopedEnvironment env{{{"AUTH_TYPE", c.auth_type}, {"HTTP_AUTHORIZATION", c.authorization}}};
    std::string user = "from-query";
    std::string pass = "query-pass";
    const char* status = read_basic_login(user, pass);
    const std::string label = c.auth_type.value_or("(none)") + " / " + c.authorization.value_or("(none)");
    EXPECT_EQ(status == nullptr ? 0 : 1, c.result) << label;
    EXPECT_EQ(status == nullptr ? std::string() : std::string(status) + "\n\n", c.out) << label;
    if (c.result == 0) {
        EXPECT_EQ(user, c.user) << label;
        EXPECT_EQ(pass, c.pass) << label;
    } else {
        EXPECT_EQ(user, "from-query") << label;
        EXPECT_EQ(pass, "query-pass") << label;
    }
}

TEST(WebAuth, CredentialsComeFromTheEnvironmentOrAStatusResponse) {
    // Tokens: YW5uOnNlY3JldA== "ann:secret", YW5uOmE6Yjpj "ann:a:b:c", YW5uOmEgYg== "ann:a b",
    // YW5uOg== "ann:", YW5uc2VjcmV0 "annsecret", IGFubjp4ICB5 " ann:x  y", OnB3 ":pw",
    // YW5uIHNtaXRoOnB3 "ann smith:pw", YW5uOnDDpHNz "ann:p\xc3\xa4ss".
    const std::vector<AuthCase> cases = {
        {std::nullopt, "Basic YW5uOnNlY3JldA==", 0, "", "ann", "secret"},
        {"Basic", "Basic YW5uOnNlY3JldA==", 0, "", "ann", "secret"},
        {"Basic", "Basic \t YW5uOnNlY3JldA== trailing", 0, "", "ann", "secret"},
        {"Basic", "BasicYW5uOnNlY3JldA==", 0, "", "ann", "secret"},
        // The scheme in any letter case, in both variables.
        {"basic", "Basic YW5uOnNlY3JldA==", 0, "", "ann", "secret"},
        {"BASIC", "bAsIc YW5uOnNlY3JldA==", 0, "", "ann", "secret"},
        {"Basic", "basic YW5uOnNlY3JldA==", 0, "", "ann", "secret"},
        // The credentials are split at their first colon and nothing else is cut.
        {"Basic", "Basic YW5uOmE6Yjpj", 0, "", "ann", "a:b:c"},
        {"Basic", "Basic YW5uOmEgYg==", 0, "", "ann", "a b"},
        {"Basic", "Basic IGFubjp4ICB5", 0, "", " ann", "x  y"},
        {"Basic", "Basic YW5uIHNtaXRoOnB3", 0, "", "ann smith", "pw"},
        {"Basic", "Basic YW5uOnDDpHNz", 0, "", "ann", "p\xc3\xa4ss"},
        {"Basic", "Basic YW5uOg==", 0, "", "ann", ""},
        {"Basic", "Basic OnB3", 0, "", "", "pw"},
        {"Basically", "Basic YW5uOnNlY3JldA==", 1, kUnsupported, "", ""},
        {"Digest", std::nullopt, 1, kUnsupported, "", ""},
        {"Basic", std::nullopt, 1, kNeeded, "", ""},
        {std::nullopt, std::nullopt, 1, kNeeded, "", ""},
        {"Basic", "Basic", 1, kBad, "", ""},
        {"Basic", "Basic   ", 1, kBad, "", ""},
        {"Basic", "Digest YW5uOnNlY3JldA==", 1, kBad, "", ""},
        {"Basic", "Basic YW5uc2VjcmV0", 1, kBad, "", ""},
        {"Basic", "Basic !!!", 1, kBad, "", ""},
        // Control characters are refused: a line end would end the POP3 login command early.
        {"Basic", "Basic YW5uOnB3DQpERUxFIDE=", 1, kBad, "", ""},  // "ann:pw\r\nDELE 1"
        {"Basic", "Basic YW5uOnB3AHg=", 1, kBad, "", ""},          // "ann:pw\0x"
        {"Basic", "Basic YW5uOmEJYg==", 1, kBad, "", ""},          // "ann:a\tb"
        {"Basic", "Basic YW5ufzpwdw==", 1, kBad, "", ""},          // "ann\x7f:pw"
    };
    for (const auto& c : cases) expect_login(c);
}

// An empty variable is not a missing one: an empty type is not Basic, an empty header no token.
TEST(WebAuth, EmptyVariablesAreRefusedAsGiven) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C runtime keeps no empty environment variable: setting one "
                    "removes it";
#endif
    expect_login({"", "Basic YW5uOnNlY3JldA==", 1, kUnsupported, "", ""});
    expect_login({"Basic", "", 1, kBad, "", ""});
}

TEST(WebAuth, DecodesALongTokenWhole) {
    // 3000 characters of user name and password: far beyond the usual token size.
    const std::string user(1500, 'u');
    const std::string pass(1499, 'p');
    const std::string plain = user + ":" + pass;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string token;
    for (std::size_t i = 0; i < plain.size(); i += 3) {  // 3000 bytes: whole groups only
        unsigned v = (static_cast<unsigned char>(plain[i]) << 16) | (static_cast<unsigned char>(plain[i + 1]) << 8) |
                     static_cast<unsigned char>(plain[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) token += alphabet[(v >> shift) & 63];
    }
    std::string u, p;
    ASSERT_TRUE(decode_basic_credentials(token, u, p));
    EXPECT_EQ(u, user);
    EXPECT_EQ(p, pass);
}

}  // namespace
