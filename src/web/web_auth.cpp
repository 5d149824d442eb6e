#include "web/web_auth.h"

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/base64.h"
#include "platform/files.h"

namespace {

constexpr char kScheme[] = "Basic";

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The token after "Basic" and white space; "" when the value does not begin with "Basic" or
// nothing follows it.
std::string basic_token(const char* value) {
    std::size_t scheme_length = std::strlen(kScheme);
    if (std::strncmp(value, kScheme, scheme_length) != 0) return "";
    const char* p = value + scheme_length;
    while (*p != '\0' && is_white(*p)) ++p;
    const char* end = p;
    while (*end != '\0' && !is_white(*end)) ++end;
    return std::string(p, static_cast<std::size_t>(end - p));
}

int refuse(const char* status) {
    std::cout << status << '\n' << std::endl;
    return 1;
}

}  // namespace

bool decode_basic_credentials(const char* token, std::string& user, std::string& pass) {
    if (token == nullptr) return false;
    std::ostringstream decoded;
    Base64Decoder decoder(decoded);
    decoder.write(token, std::strlen(token));
    decoder.finish();

    std::istringstream text(decoded.str());
    std::string word;
    if (!(text >> word)) return false;
    word.resize(std::strlen(word.c_str()));  // the word ends at a 0 byte
    const std::size_t colon = word.find(':');
    if (colon == std::string::npos) return false;
    user = word.substr(0, colon);
    pass = word.substr(colon + 1);
    return true;
}

int authenticate_request(std::string& user_out, std::string& password_out) {
    const char* type = platform::get_environment("AUTH_TYPE");
    if (type != nullptr && std::strcmp(type, kScheme) != 0)
        return refuse("Status: 403 UNSUPPORTED AUTHENTICATION TYPE");
    const char* authorization = platform::get_environment("HTTP_AUTHORIZATION");
    if (authorization == nullptr) return refuse("Status: 401 AUTHORIZATION NEEDED");
    std::string token = basic_token(authorization);
    std::string user;
    std::string pass;
    if (token.empty() || !decode_basic_credentials(token.c_str(), user, pass))
        return refuse("Status: 400 BAD REQUEST");
    user_out = user;
    password_out = pass;
    return 0;
}
