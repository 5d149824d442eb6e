#include "web/config_lines.h"
#include "core/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>
#include <istream>
#include <string>
#include <string_view>

namespace {

// A lifetime longer than a hundred years is as good as none; the cap keeps the seconds of any
// lifetime within range.
constexpr std::uint64_t kLongestLifetime = 100ULL * 366 * 24 * 60;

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

// The value of an UPLOADLIMIT or EXTRACTLIFETIME line: decimal digits, then blanks at most.
std::optional<std::uint64_t> decimal_count(std::string_view value) {
    std::uint64_t count = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, count);
    if (error != std::errc() || stop == value.data()) return std::nullopt;
    for (const char* p = stop; p != end; ++p)
        if (!is_space(*p)) return std::nullopt;
    return count;
}

void apply_line(RunOptions& options, std::string_view line) {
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
        if (std::optional<std::uint64_t> limit = decimal_count(value)) options.upload_limit = *limit;
    }
}

// A one-word value without the blanks after it.
std::string_view word_value(std::string_view value) {
    while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
    return value;
}

// The value of a SMTPTLS, POP3TLS or NNTPTLS line: one word, blanks after it allowed.
std::optional<net::TlsMode> tls_mode(std::string_view line_value) {
    const std::string_view value = word_value(line_value);
    if (equals_ignoring_case(value, "TLS")) return net::TlsMode::implicit;
    if (equals_ignoring_case(value, "STARTTLS")) return net::TlsMode::starttls;
    if (equals_ignoring_case(value, "OFF")) return net::TlsMode::off;
    return std::nullopt;
}

// The value of an INSECURE or SMTPLOGIN line: YES or NO, blanks after it allowed.
std::optional<bool> yes_or_no(std::string_view line_value) {
    const std::string_view value = word_value(line_value);
    if (equals_ignoring_case(value, "YES")) return true;
    if (equals_ignoring_case(value, "NO")) return false;
    return std::nullopt;
}

// True when the line was one of the encryption settings.
bool apply_tls_line(SiteTls& tls, std::string_view line) {
    const std::string_view value = value_of(line);
    net::TlsMode* mode = nullptr;
    if (begins_with_keyword(line, "SMTPTLS")) mode = &tls.smtp;
    else if (begins_with_keyword(line, "POP3TLS")) mode = &tls.pop3;
    else if (begins_with_keyword(line, "NNTPTLS")) mode = &tls.nntp;
    if (mode != nullptr) {
        if (std::optional<net::TlsMode> asked = tls_mode(value)) *mode = *asked;
        return true;
    }
    if (begins_with_keyword(line, "CAFILE")) {
        tls.ca_file = value;
        return true;
    }
    if (begins_with_keyword(line, "INSECURE")) {
        if (std::optional<bool> insecure = yes_or_no(value)) tls.verify = !*insecure;
        return true;
    }
    return false;
}

// True when the line was the mail server login's.
bool apply_login_line(SiteSettings& site, std::string_view line) {
    if (!begins_with_keyword(line, "SMTPLOGIN")) return false;
    if (std::optional<bool> login = yes_or_no(value_of(line))) site.smtp_login = *login;
    return true;
}

void apply_site_line(SiteSettings& site, std::string_view line) {
    if (apply_tls_line(site.tls, line) || apply_login_line(site, line)) return;
    if (begins_with_keyword(line, "HOST")) {
        site.hosts.emplace_back(value_of(line));
    } else if (begins_with_keyword(line, "EXTRACTLIFETIME")) {
        if (std::optional<std::uint64_t> minutes = decimal_count(value_of(line)))
            site.extract_lifetime = static_cast<std::int64_t>(std::min(*minutes, kLongestLifetime));
    } else if (begins_with_keyword(line, "TIMELIMIT")) {
        std::optional<std::uint64_t> seconds = decimal_count(value_of(line));
        if (seconds && *seconds > 0 && *seconds <= kMaxRequestSeconds)
            site.request_seconds = static_cast<std::int32_t>(*seconds);
    } else if (begins_with_keyword(line, "SESSIONIDLE")) {
        std::optional<std::uint64_t> minutes = decimal_count(value_of(line));
        if (minutes && *minutes > 0 && *minutes <= kMaxSessionIdleMinutes)
            site.session_idle_minutes = static_cast<std::int64_t>(*minutes);
    }
}

// Calls `apply` with every line of `in` (each up to a 0 byte it may hold), a line longer than
// kMaxConfigLine in pieces of that length.
template <typename Apply>
void for_each_line(std::istream& in, Apply apply) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // text mode line ends
        std::string_view rest = line;
        do {
            std::string_view piece = rest.substr(0, kMaxConfigLine);
            apply(piece.substr(0, piece.find('\0')));
            rest.remove_prefix(rest.size() < kMaxConfigLine ? rest.size() : kMaxConfigLine);
        } while (!rest.empty());
    }
}

}  // namespace

void read_config_lines(RunOptions& options, std::istream& in) {
    for_each_line(in, [&options](std::string_view line) { apply_line(options, line); });
}

void read_site_lines(SiteSettings& site, std::istream& in) {
    for_each_line(in, [&site](std::string_view line) { apply_site_line(site, line); });
}
