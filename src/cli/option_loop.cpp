#include "cli/option_loop.h"

#include <cstring>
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
    t, binary, s, masq, msg_text, a, dir,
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
};

bool matches(const OptionRow& row, const char* arg, const RunSettings& settings) {
    if (row.field == Field::msg_number && settings.user.empty()) return false;
    if (row.take == Take::none) return std::strcmp(arg, row.name) == 0;
    return std::strncmp(arg, row.name, std::strlen(row.name)) == 0;
}

// A list element: "," first when the field holds something, then the value without a double
// quote that ends it.
void append_list_element(SharedString& field, const char* value) {
    std::string text = field.c_str();
    std::size_t n = std::strlen(value);
    if (n > 0 && value[n - 1] == '"') --n;
    if (!text.empty()) text += ',';
    text.append(value, n);
    field = SharedString::from_bytes(text.data(), text.size());
}

SharedString without_quotes(const char* value) {
    std::string text;
    for (const char* p = value; *p != '\0'; ++p)
        if (*p != '"') text += *p;
    return SharedString::from_bytes(text.data(), text.size());
}

void apply(const OptionRow& row, const char* value, RunSettings& s) {
    switch (row.field) {
    case Field::host: s.host = value; break;
    case Field::port: s.pop3_port = value; s.smtp_port = value; s.nntp_port = value; break;
    case Field::to: append_list_element(s.to, value); s.last_to = s.to; break;
    case Field::tolist: s.tolist = value; break;
    case Field::cc: append_list_element(s.cc, value); break;
    case Field::from: s.from = ""; append_list_element(s.from, value); break;
    case Field::log: s.log = value; break;
    case Field::relay: s.relay = value; s.raw = 1; s.br = 1; s.scan_headers = 1; break;
    case Field::file: s.file = value; break;
    case Field::news: s.news = 1; break;
    case Field::html: s.html = 1; break;
    case Field::noarchive: s.noarchive = 1; break;
    case Field::verify: s.verify = 1; break;
    case Field::v: verbose = 1; break;
    case Field::raw: s.raw = 1; break;
    case Field::br: s.br = 1; break;
    case Field::user: s.user = value; break;
    case Field::pass: s.pass = value; break;
    case Field::use_mime: s.use_mime = read_number(value); break;
    case Field::every: s.every = read_number(value); if (s.every < 0) s.every = 0; break;
    case Field::map_8bit: s.map_8bit = read_number(value); break;
    case Field::cnt: s.cnt = read_number(value); break;
    case Field::bufsiz: s.bufsiz = read_number(value); if (s.bufsiz <= 0) s.bufsiz = 64; break;
    case Field::extract: s.extract = 1; break;
    case Field::rm: s.rm = 1; break;
    case Field::nomsg: s.nomsg = 1; break;
    case Field::msg_number: s.first_msg = s.last_msg = read_number(value); break;
    case Field::import: s.import = 1; break;
    case Field::t: s.scan_headers = 1; break;
    case Field::binary: s.binary = 1; break;
    case Field::s: s.subject = without_quotes(value); break;
    case Field::masq: s.masq = without_quotes(value); break;
    case Field::msg_text: s.msg = without_quotes(value); if (s.msg.empty()) s.nomsg = 1; break;
    case Field::a: mime::add_attachment(s.attachments, value); break;
    case Field::dir: mime::add_directory_attachments(s.attachments, value); break;
    }
}

}  // namespace

void read_options(int argc, const char* const argv[], RunSettings& settings) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        for (const OptionRow& row : option_table) {
            if (!matches(row, arg, settings)) continue;
            apply(row, arg + std::strlen(row.name), settings);
            break;
        }
    }
}
