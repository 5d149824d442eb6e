#include "web/config_lines.h"
#include "core/ascii_case.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>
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

// The value of an UPLOADLIMIT line: decimal digits, then blanks at most.
std::optional<std::uint64_t> byte_count(std::string_view value) {
    std::uint64_t count = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, count);
    if (error != std::errc() || stop == value.data()) return std::nullopt;
    for (const char* p = stop; p != end; ++p)
        if (!is_space(*p)) return std::nullopt;
    return count;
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
    } else if (begins_with_keyword(line, "UPLOADLIMIT")) {
        if (std::optional<std::uint64_t> limit = byte_count(value)) options.upload_limit = *limit;
    } else if (begins_with_keyword(line, "SESSIONIDLE")) {
        std::optional<std::uint64_t> minutes = byte_count(value);
        if (minutes && *minutes > 0 && *minutes <= kMaxSessionIdleMinutes)
            options.session_idle_minutes = static_cast<std::int64_t>(*minutes);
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
