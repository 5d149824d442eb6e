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

bool decode_basic_credentials(const char* token, SharedString& user, SharedString& pass) {
    if (token == nullptr) return false;
    std::ostringstream decoded;
    Base64Decoder decoder(decoded);
    decoder.write(token, std::strlen(token));
    decoder.finish();

    std::istringstream text(decoded.str());
    SharedString word;
    if (!(text >> word)) return false;
    const char* start = word.c_str();
    const char* colon = std::strchr(start, ':');
    if (colon == nullptr) return false;
    user = SharedString::from_bytes(start, static_cast<std::size_t>(colon - start));
    pass = SharedString(colon + 1);
    return true;
}

int authenticate_request(RunSettings& settings) {
    const char* type = platform::get_environment("AUTH_TYPE");
    if (type != nullptr && std::strcmp(type, kScheme) != 0)
        return refuse("Status: 403 UNSUPPORTED AUTHENTICATION TYPE");
    const char* authorization = platform::get_environment("HTTP_AUTHORIZATION");
    if (authorization == nullptr) return refuse("Status: 401 AUTHORIZATION NEEDED");
    std::string token = basic_token(authorization);
    SharedString user;
    SharedString pass;
    if (token.empty() || !decode_basic_credentials(token.c_str(), user, pass))
        return refuse("Status: 400 BAD REQUEST");
    settings.user = user;
    settings.pass = pass;
    return 0;
}
