#include "net/smtp_capabilities.h"

#include "core/ascii_case.h"
#include "net/reply.h"

namespace net {

namespace {

void take_mechanism(SmtpCapabilities& caps, std::string_view name) {
    if (equals_ignoring_case(name, "PLAIN")) caps.plain = true;
    else if (equals_ignoring_case(name, "LOGIN")) caps.login = true;
    else if (equals_ignoring_case(name, "XOAUTH2")) caps.xoauth2 = true;
}

// A SIZE value: decimal digits alone. Results: the limit, 0 for none, no value or one that
// is not a number (the server then has not said anything the client could use).
std::uint64_t size_value(std::string_view digits) {
    if (digits.empty() || digits.size() > kMaxSizeDigits) return 0;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

bool SmtpCapabilities::offers(AuthMechanism mechanism) const {
    switch (mechanism) {
    case AuthMechanism::plain: return plain;
    case AuthMechanism::login: return login;
    case AuthMechanism::xoauth2: return xoauth2;
    }
    return false;
}

void SmtpCapabilities::take_line(std::string_view line) {
    if (!is_coded_line(line)) return;
    std::string_view text = without_line_end(line);
    text.remove_prefix(text.size() > 4 ? 4 : text.size());
    const std::string_view keyword = take_word(text);
    if (starts_with_ignoring_case(keyword, "AUTH=")) {
        // The older form: "AUTH=LOGIN PLAIN", the first mechanism joined to the keyword.
        auth = true;
        take_mechanism(*this, keyword.substr(5));
    } else if (equals_ignoring_case(keyword, "AUTH")) {
        auth = true;
    } else {
        if (equals_ignoring_case(keyword, "STARTTLS")) starttls = true;
        else if (equals_ignoring_case(keyword, "PIPELINING")) pipelining = true;
        else if (equals_ignoring_case(keyword, "8BITMIME")) eight_bit_mime = true;
        else if (equals_ignoring_case(keyword, "SIZE")) size = size_value(take_word(text));
        return;
    }
    for (std::string_view name = take_word(text); !name.empty(); name = take_word(text))
        take_mechanism(*this, name);
}

SmtpCapabilities read_capabilities(const std::vector<std::string>& reply_lines) {
    SmtpCapabilities caps;
    for (std::size_t i = 1; i < reply_lines.size(); ++i) caps.take_line(reply_lines[i]);
    return caps;
}

}  // namespace net
