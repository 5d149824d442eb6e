/*
 * Turns two environment variables into a user name and a password, or into the status line of a
 * refusal. read_basic_login tests the scheme, lets basic_token cut the token out of the header
 * value and decode_basic_credentials split the decoded text. The callers' strings are assigned
 * only after the tests have passed.
 */
#include "web/web_auth.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "core/ascii_case.h"
#include "core/base64.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kScheme = "Basic";

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_control(char c) {
    // Without the cast, bytes from 128 up would be negative where char is signed and count as
    // controls, which would refuse a UTF-8 name.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

// The token after "Basic" (any letter case) and white space; "" when the value does not begin
// with the scheme or nothing follows it.
std::string_view basic_token(std::string_view value) {
    if (!starts_with_ignoring_case(value, kScheme)) return {};
    value.remove_prefix(kScheme.size());
    while (!value.empty() && is_white(value.front())) value.remove_prefix(1);
    // The token ends at the next white space: "Basic abc def" gives "abc".
    const auto end = std::find_if(value.begin(), value.end(), is_white);
    return value.substr(0, static_cast<std::size_t>(end - value.begin()));
}

}  // namespace

bool decode_basic_credentials(std::string_view token, std::string& user, std::string& pass) {
    std::ostringstream decoded;
    Base64Decoder decoder(decoded);
    decoder.write(token.data(), token.size());
    decoder.finish();

    const std::string text = decoded.str();
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    if (std::any_of(text.begin(), text.end(), is_control)) return false;
    // "joe:a:b" gives the user "joe" and the password "a:b".
    user = text.substr(0, colon);
    pass = text.substr(colon + 1);
    return true;
}

const char* read_basic_login(std::string& user_out, std::string& password_out) {
    const char* type = platform::get_environment("AUTH_TYPE");
    // An unset AUTH_TYPE passes, and the Authorization value alone then decides.
    if (type != nullptr && !equals_ignoring_case(type, kScheme))
        return "Status: 403 UNSUPPORTED AUTHENTICATION TYPE";
    const char* authorization = platform::get_environment("HTTP_AUTHORIZATION");
    if (authorization == nullptr) return "Status: 401 AUTHORIZATION NEEDED";
    const std::string_view token = basic_token(authorization);
    std::string user;
    std::string pass;
    if (token.empty() || !decode_basic_credentials(token, user, pass))
        return "Status: 400 BAD REQUEST";
    user_out = user;
    password_out = pass;
    return nullptr;
}
