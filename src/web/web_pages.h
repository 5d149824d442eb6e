// The frame of the web pages: the request prefix that every link, refresh target and form
// action of the pages begins with, the hidden credential fields of the forms, the head of the
// mailbox pages and of the page after a send, and the delivery of an extracted file (-get).
// Everything is written to standard output. Values from the settings, the request or a message
// that land in page text or an attribute are escaped (html_escape) or percent-encoded.
#pragma once

#include <string>
#include <string_view>

#include "web/run_options.h"

// Which credentials a request prefix carries.
enum class PrefixKind {
    link,    // links and refresh targets: "&-auth", or "&-user:" U "&-pass:" P percent-encoded
    form,    // form actions: "&-auth", or "&-post" with the hidden fields inside the form
    upload,  // the multipart reply form: "&-auth", or nothing (the hidden fields follow)
};

// The request prefix, the text after "/cgi-bin/":
//   "zenmar.exe?-cgi:" + ("-title" | "-host:" + host percent-encoded) + credentials part.
// Every byte of host, user and password is percent-encoded, so none of them can start or
// separate an option of the next request.
std::string request_prefix(const RunOptions& options, PrefixKind kind);
// Writes request_prefix. The caller writes its own options and the end of the tag after it.
void write_request_prefix(const RunOptions& options, PrefixKind kind);

// Without -auth the two fields a form carries right after its opening tag:
//   <input type=hidden name=zenmar_user value="USER"><input type=hidden name=zenmar_pass value="PASS">
// with both values HTML-escaped. With -auth nothing is written.
void write_hidden_credentials(const RunOptions& options);

// Head of the mailbox pages: refresh to the listing after 1 second on a delete request (or a
// no-cache line for a brief listing), title, body tag with the configured look, heading, the
// table with USER@HOST, the "New message..." form and the date, the rule and the font line.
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
// (or is no regular file) gives no bytes.
// Results: 0 (the run ends with it); 1 after writing "Attempted path indirection" when the
// file name could lead out of that directory.
int deliver_file(const RunOptions& options);
