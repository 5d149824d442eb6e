#include "web/cgi_intake.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/text_helpers.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "web/config_file.h"
#include "reader/data_directory.h"
#include "reader/extraction_tree.h"
#include "web/header_line.h"
#include "web/query_scanner.h"
#include "web/request_limits.h"
#include "web/web_pages.h"

namespace {

enum class Match { prefix, exact };

enum class Action {
    tolist, to, cc, host, from, user, pass, masq, subject, msg, mime, redirect, file, auth, nomsg,
    attach, use_mime, map_8bit, bufsiz, news, noarchive, upload, title, reply, html, binary,
    verify, br, extract, rm, import, t, post, get, logout, passfile,
};

struct QueryOptionRow {
    const char* name;
    Match match;  // prefix: the name begins with the whole option text; exact: equals it
    Action action;
};

// Tested in this order; the first row that matches is taken.
constexpr QueryOptionRow query_option_table[] = {
    {"-tolist", Match::prefix, Action::tolist},
    {"-to", Match::prefix, Action::to},
    {"-cc", Match::prefix, Action::cc},
    {"-host", Match::prefix, Action::host},
    {"-from", Match::prefix, Action::from},
    {"-user", Match::prefix, Action::user},
    {"-passfile", Match::prefix, Action::passfile},
    {"-pass", Match::prefix, Action::pass},
    {"-masq", Match::prefix, Action::masq},
    {"-s", Match::prefix, Action::subject},
    {"-msg", Match::prefix, Action::msg},
    {"-mime", Match::prefix, Action::mime},
    {"-redirect", Match::prefix, Action::redirect},
    {"-file", Match::prefix, Action::file},
    {"-auth", Match::exact, Action::auth},
    {"-nomsg", Match::exact, Action::nomsg},
    {"-a", Match::prefix, Action::attach},
    {"-use_mime", Match::prefix, Action::use_mime},
    {"-map_8bit", Match::prefix, Action::map_8bit},
    {"-bufsiz", Match::prefix, Action::bufsiz},
    {"-news", Match::exact, Action::news},
    {"-noarchive", Match::exact, Action::noarchive},
    {"-upload", Match::exact, Action::upload},
    {"-title", Match::exact, Action::title},
    {"-reply", Match::exact, Action::reply},
    {"-html", Match::exact, Action::html},
    {"-binary", Match::exact, Action::binary},
    {"-verify", Match::exact, Action::verify},
    {"-br", Match::exact, Action::br},
    {"-extract", Match::exact, Action::extract},
    {"-rm", Match::exact, Action::rm},
    {"-import", Match::exact, Action::import},
    {"-t", Match::exact, Action::t},
    {"-post", Match::exact, Action::post},
    {"-get", Match::prefix, Action::get},
    {"-logout", Match::exact, Action::logout},
};

const QueryOptionRow* find_row(const std::string& name) {
    for (const QueryOptionRow& row : query_option_table) {
        std::size_t n = std::strlen(row.name);
        bool hit = row.match == Match::exact ? name == row.name : name.compare(0, n, row.name) == 0;
        if (hit) return &row;
    }
    return nullptr;
}

// Options that make the run read, attach or delete files of the server: the text or batch file,
// attachments, the recipient list, the batch switches whose texts name attachment files, and
// the password file. A web request brings its text and files in its body instead, and its
// password with its login.
bool names_server_files(Action action) {
    switch (action) {
    case Action::tolist:
    case Action::file:
    case Action::attach:
    case Action::import:
    case Action::t:
    case Action::passfile:
        return true;
    default:
        return false;
    }
}

bool any_names_server_files(const std::vector<QueryOption>& options) {
    for (const QueryOption& option : options)
        if (const QueryOptionRow* row = find_row(option.name); row && names_server_files(row->action))
            return true;
    return false;
}

// The header block of a page: Content-Type text/html and the policy lines.
void write_page_header_lines() { write_response_header_lines(RunOptions{}); }

// The whole response to a refused request: the header block, then the one line of the page.
void write_refusal(const char* line) {
    write_page_header_lines();
    std::cout << std::endl;
    std::cout << line << std::endl;
}

// The whole response to a refused -get name: the header block of a page, the notes so far,
// then the refusal line.
void write_path_refusal(const RunOptions& s) {
    write_page_header_lines();
    std::cout << std::endl;
    std::cout << s.page_notes << kPathRefusal << std::endl;
}

// Appends `piece` to a ","-separated list field, then decodes the whole list again.
void add_to_list(std::string& field, const std::string& piece) {
    std::string list = field;
    if (!list.empty()) list += ',';
    list += piece;
    field = url_decode(list);
}

// Sets the switch an option without a value names. Results: false when it is no switch.
bool set_switch(Action action, RunOptions& s) {
    switch (action) {
    case Action::auth: s.web_login = true; return true;
    case Action::nomsg: s.no_text = true; return true;
    case Action::news: s.news = true; return true;
    case Action::noarchive: s.no_archive = true; return true;
    case Action::upload: s.multipart_form = true; return true;
    case Action::reply: s.reply = true; return true;
    case Action::html: s.html = true; return true;
    case Action::binary: s.binary_attachments = true; return true;
    case Action::verify: s.verify_sender = true; return true;
    case Action::br: s.brief = true; return true;
    case Action::extract: s.extract = true; return true;
    case Action::rm: s.remove = true; return true;
    case Action::logout: s.logout = true; return true;
    default: return false;
    }
}

// Applies one option. Results: false when the option names a path that is refused.
bool apply(Action action, const std::string& value, RunOptions& s) {
    if (set_switch(action, s)) return true;
    switch (action) {
    case Action::to: add_to_list(s.to, list_copy(value)); break;
    case Action::cc: add_to_list(s.cc, quoted_copy(value)); break;
    case Action::host: s.host = url_decode(word_copy(value)); break;
    case Action::from: s.from = url_decode(quoted_copy(value)); break;
    case Action::user: s.user = url_decode(word_copy(value)); break;
    case Action::pass: s.password = url_decode(word_copy(value)); break;
    case Action::masq: s.masquerade = url_decode(word_copy(value)); break;
    case Action::subject: s.subject = url_decode(quoted_copy(value)); break;
    case Action::msg: {
        std::string word = word_copy(value);
        s.first_message = s.last_message = read_number(word.c_str());
        s.text = url_decode(word);
        if (s.text.empty()) s.no_text = true;
        break;
    }
    case Action::mime: break;  // the response type is the page's or the delivered file's
    case Action::redirect: {
        std::string target = url_decode(word_copy(value));
        s.location = is_own_redirect_target(target) ? target : "";
        break;
    }
    case Action::use_mime: s.mime_headers = read_number(value.c_str()) != 0; break;
    case Action::map_8bit: s.map_8bit = read_number(value.c_str()) != 0; break;
    case Action::bufsiz:
        s.buffer_size = read_number(value.c_str());
        if (s.buffer_size <= 0) s.buffer_size = 64;
        break;
    case Action::title: read_config_file(s); break;
    case Action::post:
        s.url_encoded_form = true;
        s.file.clear();
        break;
    case Action::get: {
        // The name is served from the user's extraction directory: it must name a file right
        // there, so a directory part is refused as well as "..".
        std::string name = url_decode(word_copy(value));
        if (!name.empty() && !is_safe_file_name(name)) return false;
        s.get = true;
        s.file = name;
        set_file_delivery(s, name);
        break;
    }
    default: break;
    }
    return true;
}

}  // namespace

int run_cgi_intake(int argc, const char* const argv[], RunOptions& settings) {
    settings.content_type = "text/html";
    settings.location = "";
    settings.cgi = true;
    // The site's hosts: the last one is the host of a request that names none.
    settings.site = read_site_settings();
    settings.host = settings.site.hosts.back();

    const char* path = platform::get_environment("ZENMAR_PATH");
    // Without ZENMAR_PATH (or with it empty) the system's default.
    set_data_directory(path != nullptr && *path != '\0' ? path : platform::default_data_directory());

    std::string query = join_query(argc, argv);
    if (query.size() > kMaxQueryBytes) {
        write_refusal(kQueryTooLong);
        return 1;
    }
    separate_query(query);
    settings.query = query;

    const std::vector<QueryOption> options = scan_query(query);
    if (any_names_server_files(options)) {
        write_refusal(kServerFileRefusal);
        return 1;
    }
    for (const QueryOption& option : options) {
        const QueryOptionRow* row = find_row(option.name);
        if (row == nullptr) {
            settings.page_notes += "NOT MATCHED: " + html_escape(option.name) + "\n";
            continue;
        }
        if (!apply(row->action, option.value, settings)) {
            write_path_refusal(settings);
            return 1;
        }
    }
    return 0;
}
