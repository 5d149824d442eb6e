/*
 * Escapes text for HTML pages by copying it byte by byte into a new string; the SharedString form
 * passes pointer and length on, so 0 bytes survive.
 */
#include "mailbox/page_text.h"

std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string escape_markup(const SharedString& value) {
    return escape_markup(
        std::string_view(value.c_str(), static_cast<std::size_t>(value.length())));
}
