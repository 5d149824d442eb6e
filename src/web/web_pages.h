// The frame of the web pages: the response header lines, the request prefix that every link,
// refresh target and form action of the pages begins with, the hidden token field of the forms,
// the login page, the head of the mailbox pages and of the page after a send, and the delivery
// of an extracted file (-get).
// Everything is written to standard output. Values from the settings, the request or a message
// that land in page text or an attribute are escaped (html_escape) or percent-encoded.
#pragma once

#include <string>
#include <string_view>

#include "web/run_options.h"

// The header lines of a response that goes on: "Content-Disposition: ..." (at -get),
// "Location: ..." (after a -redirect to a page of this program), "Content-Type: ...",
// kPolicyHeaderLines and "Set-Cookie: ..." when the request started or ended a session. The
// face that answers ends the block (end_header_block).
void write_response_header_lines(const RunOptions& options);

// What a request prefix is for.
enum class PrefixKind {
    link,    // links and refresh targets
    form,    // URL-encoded form actions: "&-post" ends the prefix (the token is in the body)
    upload,  // the multipart reply form
};

// The request prefix, the text after "/cgi-bin/":
//   "zenmar.exe?-cgi:" + ("-title" | "-host:" + host percent-encoded) + "&-auth" with -auth,
//   + "&-post" for a form.
// Every byte of the host is percent-encoded, so it can neither start nor separate an option of
// the next request. No prefix carries a user name or a password: the session cookie (or the
// browser's Basic login) does.
std::string request_prefix(const RunOptions& options, PrefixKind kind);
// Writes request_prefix. The caller writes its own options and the end of the tag after it.
void write_request_prefix(const RunOptions& options, PrefixKind kind);

// The field every form of a web request's page carries right after its opening tag, the
// session's anti-forgery token (a page made outside a web request has none):
//   <input type=hidden name=zenmar_token value="TOKEN">
void write_hidden_token(const RunOptions& options);

// A form of one button that posts the token to the page of `request` (options appended to the
// form prefix): "<form method=post action=\"/cgi-bin/" PREFIX REQUEST "\">", the token field,
// "<input type=submit value=\"BUTTON\"></form>". `request` and `button` are written as given.
std::string button_form(const RunOptions& options, std::string_view request,
                        std::string_view button);

// The login page: title, body tag and heading as configured, `reason` (page text) when not
// empty, and a form posting user name and password to the brief listing of this program.
void write_login_page(const RunOptions& options, std::string_view reason);

// Head of the mailbox pages: refresh to the listing after 1 second on a delete request (or a
// no-cache line for a brief listing), title, body tag with the configured look, heading, the
// table with USER@HOST and (in a web request) the "Log out" form, the "New message..." form and the date, the rule and the font line.
// The mailbox run writes the rest of the page.
void write_mailbox_page_head(const RunOptions& options);

// Head of the page after a web send: refresh to the listing after 3 seconds, title, body tag,
// heading, the table with the host and the date, and the opener of the green preformatted
// block ("<pre><font color=green>") that the send run's lines are written into as page text.
// The page is left open.
void write_result_page_head(const RunOptions& options);

// At -get NAME: sets `options.content_type` from the name's ending (".htm*" text/html, ".txt"
// text/plain, ".gif" image/gif, ".jpg" image/jpeg, ".png" image/png, ".zip"
// application/x-zip-compressed, anything else application/octet-stream) and
// `options.content_disposition` to
//   attachment; filename="NAME"
// (the name without CR, LF, 0 bytes and double quotes, so the line stays one well-formed header
// line), and switches standard output to binary. A delivered file is always saved, never shown
// in a page of the mail site.
void set_file_delivery(RunOptions& options, std::string_view name);

// Ends the response header block with an empty line, then writes `options.page_notes` as the
// first page text, unless the response is a file to save (-get).
void end_header_block(const RunOptions& options);

// Writes the bytes of FILE in the web extraction directory of the request's host and user
// (web_extraction.h) to standard output in blocks of 1024 bytes. A file that cannot be opened
// (or is no regular file), or a directory that is not private to the running user
// (is_private_tree_directory), gives no bytes.
// Results: 0 (the run ends with it); 1 after writing "Attempted path indirection" when the
// file name could lead out of that directory.
int deliver_file(const RunOptions& options);
