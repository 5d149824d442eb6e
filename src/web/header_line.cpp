/*
 * Guards text that goes into response headers: a redirect target is accepted or refused as it
 * stands, while other values just lose the bytes that could end a line.
 */
#include "web/header_line.h"

#include <algorithm>

namespace {

constexpr std::string_view kOwnPaths[] = {"/cgi-bin/zenmar.exe", "zenmar.exe"};

bool is_blank_or_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 127;
}

}  // namespace

bool is_own_redirect_target(std::string_view target) {
    if (std::any_of(target.begin(), target.end(), is_blank_or_control)) return false;
    if (target.find('\\') != std::string_view::npos) return false;
    if (target.find("//") != std::string_view::npos) return false;
    // The path must be followed by the end or '?': "zenmar.exe?a" passes, "zenmar.exe2" does not.
    for (std::string_view path : kOwnPaths)
        if (target.substr(0, path.size()) == path)
            return target.size() == path.size() || target[path.size()] == '?';
    return false;
}

std::string single_header_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') line += c;
    return line;
}
