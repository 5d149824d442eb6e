#include "cli/option_loop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/numbers.h"
#include "core/verbose.h"
#include "mime/attachment_list.h"

namespace {

// How an option takes its value.
enum class Take {
    none,       // a switch: the whole argument must equal the option
    verbatim,   // the rest of the argument
    list,       // appended to a ","-separated list, a closing double quote dropped
    list_reset, // as list, but the field is emptied first
    unquoted,   // the field emptied, every double quote dropped
    number,     // decimal number
};

enum class Field {
    host, port, to, tolist, cc, from, log, relay, file, news, html, noarchive, verify, v, raw, br,
    user, pass, use_mime, every, map_8bit, cnt, bufsiz, extract, rm, nomsg, msg_number, import,
    t, binary, s, masq, msg_text, a, dir, timeout, maxtext, tls, starttls, cafile, insecure,
    login, xoauth2, plainauth,
    passfile,
    connecttimeout, replytimeout,
};

struct OptionRow {
    const char* name;
    Take take;
    Field field;
};

// Tested in this order; the first row that matches is taken.
constexpr OptionRow option_table[] = {
    {"-host:", Take::verbatim, Field::host},
    {"-port:", Take::verbatim, Field::port},
    {"-to:", Take::list, Field::to},
    {"-tolist:", Take::verbatim, Field::tolist},
    {"-cc:", Take::list, Field::cc},
    {"-from:", Take::list_reset, Field::from},
    {"-log:", Take::verbatim, Field::log},
    {"-relay:", Take::verbatim, Field::relay},
    {"-file:", Take::verbatim, Field::file},
    {"-news", Take::none, Field::news},
    {"-html", Take::none, Field::html},
    {"-noarchive", Take::none, Field::noarchive},
    {"-verify", Take::none, Field::verify},
    {"-v", Take::none, Field::v},
    {"-raw", Take::none, Field::raw},
    {"-br", Take::none, Field::br},
    {"-user:", Take::verbatim, Field::user},
    {"-pass:", Take::verbatim, Field::pass},
    {"-use_mime:", Take::number, Field::use_mime},
    {"-every:", Take::number, Field::every},
    {"-map_8bit:", Take::number, Field::map_8bit},
    {"-cnt:", Take::number, Field::cnt},
    {"-bufsiz:", Take::number, Field::bufsiz},
    {"-extract", Take::none, Field::extract},
    {"-rm", Take::none, Field::rm},
    {"-nomsg", Take::none, Field::nomsg},
    {"-msg:", Take::number, Field::msg_number},  // only while a user name is set
    {"-import", Take::none, Field::import},
    {"-t", Take::none, Field::t},
    {"-binary", Take::none, Field::binary},
    {"-s:", Take::unquoted, Field::s},
    {"-masq:", Take::unquoted, Field::masq},
    {"-msg:", Take::unquoted, Field::msg_text},
    {"-a:", Take::verbatim, Field::a},
    {"-dir:", Take::verbatim, Field::dir},
    {"-timeout:", Take::number, Field::timeout},
    {"-maxtext:", Take::number, Field::maxtext},
    {"-tls", Take::none, Field::tls},
    {"-starttls", Take::none, Field::starttls},
    {"-cafile:", Take::verbatim, Field::cafile},
    {"-insecure", Take::none, Field::insecure},
    {"-login:", Take::verbatim, Field::login},
    {"-xoauth2", Take::none, Field::xoauth2},
    {"-plainauth", Take::none, Field::plainauth},
    {"-passfile:", Take::verbatim, Field::passfile},
    {"-connecttimeout:", Take::number, Field::connecttimeout},
    {"-replytimeout:", Take::number, Field::replytimeout},
};

bool matches(const OptionRow& row, const char* arg, const RunOptions& options) {
    if (row.field == Field::msg_number && options.user.empty()) return false;
    if (row.take == Take::none) return std::strcmp(arg, row.name) == 0;
    return std::strncmp(arg, row.name, std::strlen(row.name)) == 0;
}

// A list element: "," first when the field holds something, then the value without a double
// quote that ends it.
void append_list_element(std::string& field, const char* value) {
    std::size_t n = std::strlen(value);
    if (n > 0 && value[n - 1] == '"') --n;
    if (!field.empty()) field += ',';
    field.append(value, n);
}

std::string without_quotes(const char* value) {
    std::string text;
    for (const char* p = value; *p != '\0'; ++p)
        if (*p != '"') text += *p;
    return text;
}

// Decimal digits alone (a '+' before them allowed), of a value from 1 to the largest 32-bit
// number.
bool is_positive_number(const char* value) {
    if (*value == '+') ++value;
    const std::size_t digits = std::strspn(value, "0123456789");
    if (digits == 0 || value[digits] != '\0') return false;
    const std::size_t zeros = std::strspn(value, "0");
    if (digits - zeros > 10) return false;
    const long long number = std::strtoll(value, nullptr, 10);
    return number > 0 && number <= INT32_MAX;
}

// -timeout: a server must show progress within this many seconds: the connection, each reply
// from its first byte, each send. A value below 1 leaves the limits as they are.
void set_progress_limit(net::TimeLimits& limits, std::int32_t seconds) {
    if (seconds < 1) return;
    const std::int64_t ms = std::int64_t{seconds} * 1000;
    limits.connect_ms = limits.reply_ms = limits.send_ms = ms;
    limits.send_named = true;
}

// -replytimeout: a server is waited for this many seconds before each reply (the one-second
// waits, in place of the usual 299) and must end the reply within as many from its first
// byte. A value below 1 leaves the limits as they are.
void set_reply_limit(net::TimeLimits& limits, std::int32_t seconds) {
    if (seconds < 1) return;
    limits.reply_waits = seconds;
    limits.reply_ms = std::int64_t{seconds} * 1000;
}

void apply(const OptionRow& row, const char* value, RunOptions& o) {
    switch (row.field) {
    case Field::host: o.host = value; break;
    case Field::port: o.pop3_service = o.smtp_service = o.nntp_service = value; break;
    case Field::to: append_list_element(o.to, value); o.relay_to = o.to; break;
    case Field::tolist: o.recipient_file = value; break;
    case Field::cc: append_list_element(o.cc, value); break;
    case Field::from: o.from.clear(); append_list_element(o.from, value); break;
    case Field::log: o.log_file = value; break;
    case Field::relay:
        o.relay = value;
        o.raw = o.brief = o.headers_from_text = true;
        break;
    case Field::file: o.file = value; break;
    case Field::news: o.news = true; break;
    case Field::html: o.html = true; break;
    case Field::noarchive: o.no_archive = true; break;
    case Field::verify: o.verify_sender = true; break;
    case Field::v: verbose = 1; break;
    case Field::raw: o.raw = true; break;
    case Field::br: o.brief = true; break;
    case Field::user: o.user = value; break;
    case Field::pass: o.password = value; break;
    case Field::use_mime: o.mime_headers = read_number(value) != 0; break;
    case Field::every: o.every_minutes = std::max(read_number(value), 0); break;
    case Field::map_8bit: o.map_8bit = read_number(value) != 0; break;
    case Field::cnt:
        o.copies = read_number(value);
        o.invalid_copies.reset();
        if (!is_positive_number(value)) o.invalid_copies = value;
        break;
    case Field::bufsiz:
        o.buffer_size = read_number(value);
        if (o.buffer_size <= 0) o.buffer_size = 64;
        break;
    case Field::extract: o.extract = true; break;
    case Field::rm: o.remove = true; break;
    case Field::nomsg: o.no_text = true; break;
    case Field::msg_number: o.first_message = o.last_message = read_number(value); break;
    case Field::import: o.import_batch = true; break;
    case Field::t: o.headers_from_text = true; break;
    case Field::binary: o.binary_attachments = true; break;
    case Field::s: o.subject = without_quotes(value); break;
    case Field::masq: o.masquerade = without_quotes(value); break;
    case Field::msg_text:
        o.text = without_quotes(value);
        if (o.text.empty()) o.no_text = true;
        break;
    // Kept whether the file is there or not: the run checks every name before it connects.
    case Field::a: o.attachments.emplace_back(value); break;
    case Field::dir: mime::add_directory_attachments(o.attachments, value); break;
    case Field::timeout: set_progress_limit(o.limits, read_number(value)); break;
    case Field::maxtext:
        if (const std::int32_t bytes = read_number(value); bytes > 0)
            o.text_ceiling = static_cast<std::size_t>(bytes);
        break;
    case Field::tls: o.tls.mode = net::TlsMode::implicit; break;
    case Field::starttls: o.tls.mode = net::TlsMode::starttls; break;
    case Field::cafile: o.tls.ca_file = value; break;
    case Field::insecure: o.tls.verify = false; break;
    case Field::login: o.login = value; break;
    case Field::xoauth2: o.xoauth2 = true; break;
    case Field::plainauth: o.plain_auth = true; break;
    case Field::passfile: o.password_file = value; break;
    case Field::connecttimeout:
        // A connection (and its TLS handshake) must be made within this many seconds.
        if (const std::int32_t seconds = read_number(value); seconds > 0)
            o.limits.connect_ms = std::int64_t{seconds} * 1000;
        break;
    case Field::replytimeout: set_reply_limit(o.limits, read_number(value)); break;
    }
}

// Without -port:, each protocol takes the port of its TLS mode (when that has one of its own).
void take_tls_services(RunOptions& o) {
    const auto take = [&o](std::string& service, std::string_view protocol) {
        const std::string_view port = net::tls_default_service(protocol, o.tls.mode);
        if (!port.empty()) service = port;
    };
    take(o.smtp_service, "smtp");
    take(o.pop3_service, "pop3");
    take(o.nntp_service, "nntp");
}

}  // namespace

bool is_command_line_option(std::string_view arg) {
    return std::any_of(std::begin(option_table), std::end(option_table), [arg](const OptionRow& row) {
        const std::string_view name = row.name;
        return row.take == Take::none ? arg == name : arg.substr(0, name.size()) == name;
    });
}

bool is_number_option(std::string_view arg) {
    return std::any_of(std::begin(option_table), std::end(option_table), [arg](const OptionRow& row) {
        const std::string_view name = row.name;
        return row.take == Take::number && arg.substr(0, name.size()) == name;
    });
}

std::vector<std::string_view> command_line_option_names() {
    std::vector<std::string_view> names;
    for (const OptionRow& row : option_table)
        if (std::find(names.begin(), names.end(), row.name) == names.end()) names.push_back(row.name);
    return names;
}

void read_options(int argc, const char* const argv[], RunOptions& options) {
    bool port_named = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        for (const OptionRow& row : option_table) {
            if (!matches(row, arg, options)) continue;
            apply(row, arg + std::strlen(row.name), options);
            port_named = port_named || row.field == Field::port;
            break;
        }
    }
    if (!port_named) take_tls_services(options);
}
