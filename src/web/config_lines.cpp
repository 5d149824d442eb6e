#include "web/config_lines.h"
#include "core/ascii_case.h"

#include <cctype>
#include <istream>
#include <string>
#include <string_view>

namespace {

bool begins_with_keyword(std::string_view line, std::string_view keyword) {
    return starts_with_ignoring_case(line, keyword);
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The line after its first word and the white space that follows it.
std::string_view value_of(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && is_space(line[at])) ++at;
    while (at < line.size() && !is_space(line[at])) ++at;
    while (at < line.size() && is_space(line[at])) ++at;
    return line.substr(at);
}

void apply_line(RunOptions& options, std::string_view line) {
    line = line.substr(0, line.find('\0'));
    const std::string value(value_of(line));
    PageLook& look = options.look;
    if (begins_with_keyword(line, "HOST")) {
        options.host = value;
    } else if (begins_with_keyword(line, "TITLE")) {
        look.title = value;
        look.heading = "<h2><center>" + value + "</center></h2>";
    } else if (begins_with_keyword(line, "HEADER")) {
        look.heading = value;
    } else if (begins_with_keyword(line, "TRAILER")) {
        look.trailer = value;
    } else if (begins_with_keyword(line, "BACKGROUND")) {
        look.background = value;
    } else if (begins_with_keyword(line, "TEXT")) {
        look.text_color = value;
    } else if (begins_with_keyword(line, "BGCOLOR")) {
        look.background_color = value;
    }
}

}  // namespace

void read_config_lines(RunOptions& options, std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // text mode line ends
        std::string_view rest = line;
        do {
            apply_line(options, rest.substr(0, kMaxConfigLine));
            rest.remove_prefix(rest.size() < kMaxConfigLine ? rest.size() : kMaxConfigLine);
        } while (!rest.empty());
    }
}
