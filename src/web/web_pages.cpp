/*
 * Builds the web pages and writes them, the response header lines and extracted files to standard
 * output. A page head is put together in one string from the configured look, the request prefix
 * and the token field, and write_page then sends it in one piece. The order of calls matters:
 * set_file_delivery fills in the type and disposition that write_response_header_lines prints, and
 * end_header_block must close the header block before a page head or deliver_file writes the body.
 */
#include "web/web_pages.h"

#include "core/ascii_case.h"

#include <fstream>
#include <optional>
#include <iostream>
#include <string>

#include "mime/attachment_type.h"
#include "core/text_helpers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_streams.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "web/cgi_intake.h"
#include "reader/extraction_tree.h"
#include "web/header_line.h"
#include "web/web_extraction.h"

namespace {

constexpr char kProgram[] = "zenmar.exe";
constexpr char kDefaultTitle[] = "ZENMAR Web Mail";
constexpr char kDefaultHeading[] = "<h2><center>ZENMAR Web Mail</center></h2>";
constexpr char kDefaultTextColor[] = "#000000";
constexpr char kDefaultBackgroundColor[] = "#ffffff";
constexpr char kFontLine[] = "<!font face=\"Verdana,Arial,Helvetica,sans-serif\" size=2>";
constexpr std::size_t kDeliveryBlock = 1024;

// Values as the pages have always written them: up to their first 0 byte.
void append(std::string& out, std::string_view value) { out += up_to_nul(value); }

std::string encoded(const std::string& value) { return url_encode(value, true); }

// ` name="value"`, or the default value when none is set.
void append_attribute(std::string& out, const char* name, const std::optional<std::string>& value,
                      const char* fallback) {
    // A null fallback leaves the attribute out, as for the background image, which has no default.
    // A value that is set but empty is still written, as name="".
    if (!value && fallback == nullptr) return;
    out += ' ';
    out += name;
    out += "=\"";
    append(out, value ? *value : std::string(fallback));
    out += '"';
}

// "<title>...</title></head><body ...>" and a line end, as both heads write it.
void append_title_and_body(std::string& out, const PageLook& look) {
    out += "<title>";
    if (look.title.empty())
        out += kDefaultTitle;
    else
        append(out, html_escape(look.title));
    out += "</title>";
    out += "</head><body";
    append_attribute(out, "background", look.background, nullptr);
    append_attribute(out, "text", look.text_color, kDefaultTextColor);
    append_attribute(out, "bgcolor", look.background_color, kDefaultBackgroundColor);
    out += ">\n";
}

void append_heading(std::string& out, const PageLook& look) {
    if (look.heading.empty())
        out += kDefaultHeading;
    else
        append(out, look.heading);
}

// Without a token the result is empty, so button_form and write_hidden_token can add it without a
// test of their own.
std::string hidden_token(const RunOptions& s) {
    if (s.session_token.empty()) return "";  // a page made outside a web request
    std::string out = "<input type=hidden name=zenmar_token value=\"";
    append(out, html_escape(s.session_token));
    out += "\">";
    return out;
}


void write_page(const std::string& text) { std::cout << text << std::flush; }

}  // namespace

// For host "ab" with no title set, web_login on and kind form, the result is
// "zenmar.exe?-cgi:-host:%61%62&-auth&-post". Callers add their options directly behind it, so
// each of those has to begin with '&'.
std::string request_prefix(const RunOptions& s, PrefixKind kind) {
    std::string out = kProgram;
    out += "?-cgi:";
    if (!s.look.title.empty()) {
        out += "-title";
    } else {
        out += "-host:";
        append(out, encoded(s.host));
    }
    // The login travels in the session cookie (or the browser's Basic credentials), the form
    // token in the form's body: no credential is ever part of a page or a URL.
    if (s.web_login) out += "&-auth";
    // The kind upload gets the same text as link; only form adds an option here.
    if (kind == PrefixKind::form) out += "&-post";
    return out;
}

void write_request_prefix(const RunOptions& options, PrefixKind kind) {
    std::cout << request_prefix(options, kind) << std::flush;
}

void write_hidden_token(const RunOptions& options) { write_page(hidden_token(options)); }

// `request` follows the prefix with nothing in between, so it starts with '&', as in "&-logout".
// The token goes in as a hidden field of the body, which keeps it out of the action URL.
std::string button_form(const RunOptions& s, std::string_view request, std::string_view button) {
    std::string out = "<form method=post action=\"/cgi-bin/";
    append(out, request_prefix(s, PrefixKind::form));
    out += request;
    out += "\">";
    out += hidden_token(s);
    out += "<input type=submit value=\"";
    out += button;
    out += "\"></form>";
    return out;
}


void write_mailbox_page_head(const RunOptions& s) {
    std::string out = "<html><head>";
    // A delete request takes precedence over a brief listing, so its page gets the refresh and not
    // the no-cache line. The refresh target holds no delete option: following it only shows the
    // listing and does not repeat the deletion.
    if (s.remove) {
        out += "<meta http-equiv=\"refresh\" content=\"1;url=/cgi-bin/";
        append(out, request_prefix(s, PrefixKind::link));
        out += "&-html&-br\">";
    } else if (s.brief) {
        out += "<meta http-equiv=\"pragma\" content=\"no-cache\">";
    }
    append_title_and_body(out, s.look);
    append_heading(out, s.look);
    out += "\n";
    out += "<table cols=3 width=100% border=0><tr>";
    out += "<th align=left halign=left>";
    append(out, html_escape(s.user));
    out += "@";
    append(out, html_escape(s.host));
    if (s.cgi) out += button_form(s, "&-logout", "Log out");
    out += "</th>";
    out += "<th align=center halign=center valign=bottom>";
    // A new message uses the reply request with message number 0.
    out += button_form(s, "&-msg:0&-reply&-html", "New message...");
    out += "</th>";
    out += "<th align=right halign=right>" + platform::date_text_now() + "</th>";
    out += "</tr></table>\n";
    out += "<hr size=1 width=100%><p>\n";
    out += kFontLine;
    write_page(out);
}

// Unlike write_mailbox_page_head, which writes at most one of the two, this head has both the
// refresh and the no-cache line whatever the options say. Text added after it lands inside the
// open preformatted block, so it must already be escaped.
void write_result_page_head(const RunOptions& s) {
    std::string out = "<html><head>";
    out += "<meta http-equiv=\"Refresh\" content=\"3;url=/cgi-bin/";
    append(out, request_prefix(s, PrefixKind::link));
    out += "&-html&-br\">";
    out += "<meta http-equiv=\"Pragma\" content=\"no-cache\">";
    append_title_and_body(out, s.look);
    append_heading(out, s.look);
    out += "<table cols=2 width=100% border=0><tr>\n";
    out += "<td align=left halign=left>";
    append(out, html_escape(s.host));
    out += "</td>\n";
    out += "<td align=right halign=right>" + platform::date_text_now() + "</td>\n";
    out += "</tr></table><hr size=1 width=100%><p>\n";
    out += kFontLine;
    out += "<pre><font color=green>";
    write_page(out);
}

void set_file_delivery(RunOptions& options, std::string_view name) {
    // The copy supplies the terminating 0 byte that a string_view does not promise and that a C
    // string argument needs.
    options.content_type = attachment_type(std::string(name).c_str());
    std::string shown;
    // A double quote in the name would end the quoted value early, so it is dropped: a"b.txt is
    // offered as "ab.txt".
    for (char c : single_header_line(name))
        if (c != '"') shown += c;
    options.content_disposition = "attachment; filename=\"" + shown + "\"";
    // In text mode some platforms turn each line feed into CR LF, which would damage a delivered
    // image or archive.
    platform::set_stdout_binary();
}

void end_header_block(const RunOptions& options) {
    std::cout << std::endl;
    // With a disposition set, the body is the file itself, and notes written here would end up as
    // its first bytes.
    if (options.content_disposition.empty()) write_page(options.page_notes);
}

int deliver_file(const RunOptions& options) {
    // The name is tested before it becomes part of a path, so a refused name never reaches the
    // file system.
    if (!is_safe_file_name(options.file)) {
        std::cout << kPathRefusal << std::endl;
        return 1;
    }
    const std::string directory = web_extraction_directory(options.host, options.user);
    if (!is_private_tree_directory(directory)) return 0;  // nothing was extracted by this site
    const std::string path = platform::join_path(directory, options.file);
    platform::FileStatus status;
    // The directory test is needed because some platforms let a directory be opened as a stream,
    // and the failure would show only on reading.
    if (platform::file_status(path.c_str(), status) == 0 || status.is_directory) return 0;
    std::ifstream in = platform::open_input_stream(path, std::ios::binary);
    if (!in) return 0;
    char block[kDeliveryBlock];
    for (;;) {
        in.read(block, static_cast<std::streamsize>(sizeof block));
        // A short read sets the stream's fail state but still delivers its bytes, so the count
        // decides and not the state. A file of 2500 bytes goes out as 1024, 1024 and 452; one of
        // 2048 bytes takes a third read that gets 0 and ends the loop.
        std::streamsize got = in.gcount();
        if (got > 0) std::cout.write(block, got);
        if (got < static_cast<std::streamsize>(sizeof block)) break;
    }
    std::cout.flush();
    return 0;
}

void write_response_header_lines(const RunOptions& s) {
    if (!s.content_disposition.empty())
        std::cout << "Content-Disposition: " << s.content_disposition << std::endl;
    if (!s.location.empty()) std::cout << "Location: " << s.location << std::endl;
    // Pages are UTF-8 (mail texts and header values are converted to it); so is every text
    // delivered, unless its type names a charset of its own.
    std::cout << "Content-Type: " << s.content_type;
    // "text/plain" goes out as "text/plain; charset=utf-8", while "image/png" and a type that
    // already has a parameter after ';' stay as they are.
    if (starts_with_ignoring_case(s.content_type, "text/") &&
        s.content_type.find(';') == std::string::npos) {
        std::cout << "; charset=utf-8";
    }
    std::cout << std::endl;
    // These lines are written with nothing added, so the constant has to end its own last line;
    // otherwise Set-Cookie would run on behind it.
    std::cout << kPolicyHeaderLines;
    // A line break inside the cookie value would start a header line of its own, so the value is
    // first reduced to a single line.
    if (!s.set_cookie.empty()) std::cout << "Set-Cookie: " << single_header_line(s.set_cookie) << '\n';
    std::cout << std::flush;
}

// The form has no token field: a name and password typed into a form count as LoginSource::given,
// for which decide_access asks no token. The reason is escaped here, so callers pass plain text.
void write_login_page(const RunOptions& s, std::string_view reason) {
    std::string out = "<html><head>";
    append_title_and_body(out, s.look);
    append_heading(out, s.look);
    out += "\n";
    if (!reason.empty()) {
        out += "<p><b>";
        out += html_escape(reason);
        out += "</b></p>\n";
    }
    out += "<form method=post action=\"/cgi-bin/";
    append(out, request_prefix(s, PrefixKind::form));
    out += "&-html&-br\"><table border=0>";
    out += "<tr><td><b>User:</b></td><td><input type=text size=30 name=zenmar_user></td></tr>";
    out += "<tr><td><b>Password:</b></td><td><input type=password size=30 name=zenmar_pass>"
           "</td></tr>";
    out += "</table><input type=submit value=\"Log in\"></form>\n";
    out += "</body></html>\n";
    write_page(out);
}
