#include "web/header_line.h"

std::string single_header_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') line += c;
    return line;
}
