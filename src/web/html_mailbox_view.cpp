/*
 * Turns the reader's events into pieces of one HTML page on standard output. The calls have to
 * come in page order: begin_repetition, begin_listing, then for a row its start, headers, body and
 * end, then end_listing and end_repetition, because one method opens table cells that a later one
 * closes. Header values are escaped before they are written. A message's text is either escaped or
 * handed to mail_html; the flag preformatted_, set by begin_message, has to be right before
 * message_text or text_part runs.
 */
#include "web/html_mailbox_view.h"

#include <iostream>

#include "core/text_helpers.h"
#include "reader/part_files.h"
#include "reader/text_view.h"
#include "send/send_report.h"
#include "web/action_forms.h"
#include "web/html_sanitiser.h"
#include "web/web_pages.h"

namespace {

constexpr char kVersionDate[] = "Jan 16 1998";

std::string shown(std::string_view value) { return escape_markup(value); }

// Two encodings, inner one first: percent-encoding makes the address fit a URL, then HTML escaping
// makes that URL fit the quoted href. The visible address beside the link is only escaped.
std::string mailto_target(const std::string& address) {
    return html_escape(url_encode(address, false));
}

}  // namespace

// The web face writes a mail's HTML sanitised: the page around it holds the user's login in its
// forms. The command line's pages keep the mail's HTML as it is.
std::string HtmlMailboxView::mail_html(std::string_view text) const {
    return options_.cgi ? sanitise_html(text) : std::string(text);
}

void HtmlMailboxView::begin_repetition() { write_mailbox_page_head(options_); }

void HtmlMailboxView::fatal_line(std::string_view line) {
    std::cout << line;
    std::cout << std::endl;
}

void HtmlMailboxView::notice_line(std::string_view line) {
    std::cout << shown(line) << std::endl;
}

void HtmlMailboxView::connect_failed(std::string_view host, int error) {
    std::cout << "Could not connect to: " << shown(host) << ", error= " << error << std::endl;
}

void HtmlMailboxView::invalid_reply(std::string_view line) {
    std::cout << kInvalidReply << shown(line) << std::endl;
}

void HtmlMailboxView::relay_failed(std::string_view host, std::string_view service, int error) {
    std::cout << "Could not connect to relay: " << shown(host) << ":" << shown(service)
              << ", error= " << error << std::endl;
}

void HtmlMailboxView::reply_failed(std::string_view reply_line) {
    // Escaping comes after the lines are composed, so it also covers the server's reply text
    // inside them.
    std::cout << escape_markup(reply_failure_lines(reply_line));
    std::cout << std::endl;
}

void HtmlMailboxView::message_count(std::int32_t count) {
    // The full listing shows no count; only the brief one has this heading.
    if (!options_.brief) return;
    std::cout << "<center><h3>" << message_count_text(count) << std::endl;
    std::cout << "</h3></center>" << std::flush;
}

void HtmlMailboxView::begin_listing() { std::cout << "<table border=0 width=100%>" << std::flush; }

void HtmlMailboxView::end_listing() { std::cout << "</table>" << std::flush; }

// The number cell is written even when it stays empty, so that rows keep two columns. The second
// cell is left open for row_headers and is closed by begin_row_body.
void HtmlMailboxView::begin_row(const MessageRow& row) {
    std::cout << "<tr valign=top><td>";
    if (options_.brief) std::cout << row.row_number << ".&nbsp;";
    std::cout << "</td><td>" << std::flush;
}

void HtmlMailboxView::row_headers(const MessageRow& row) {
    std::cout << "<b>Subject: </b><font size=+1><i>" << shown(row.subject) << "</font></i><br>"
              << std::endl;
    std::cout << "<b>Date: </b><!font size=+1>" << shown(row.date) << "</font><br>" << std::endl;
    std::cout << "<b>From: </b><a href=\"mailto:" << mailto_target(row.sender) << "\">"
              << shown(row.sender) << std::endl;
    std::cout << "</a><br>" << std::flush;
    std::cout << "<b>To: </b><a href=\"mailto:" << mailto_target(row.to) << "\">" << shown(row.to)
              << "</a><br>" << std::endl;
}

void HtmlMailboxView::begin_row_body(bool brief) {
    if (!brief) std::cout << std::endl;
    // Ends the header row and opens a second one whose single cell spans both columns, giving the
    // message the full table width. That cell stays open for the text and attachments that follow.
    std::cout << "<br></td></tr><tr valign=top><td colspan=2>" << std::flush;
}

void HtmlMailboxView::message_text(std::string_view text) {
    if (preformatted_)
        std::cout << "<pre>" << escape_markup(text) << std::endl << "</pre>";
    else
        std::cout << mail_html(text) << std::endl;
    std::cout << "<p>" << std::flush;
}

// Two separate choices: the message as a whole decides on <pre>, the part's own type decides
// between escaping and mail_html. A text/html part in a message begun with html_message false is
// therefore written as HTML inside <pre>.
void HtmlMailboxView::text_part(std::string_view text, std::string_view type) {
    if (preformatted_) std::cout << "<pre>";
    if (is_html_type(type))
        std::cout << mail_html(text);
    else
        std::cout << escape_markup(text);
    std::cout << std::endl;
    if (preformatted_) std::cout << "</pre>";
    std::cout << "<br>" << std::flush;
}

void HtmlMailboxView::attachment(std::string_view name, std::string_view type) {
    std::cout << "<br><b><font color=teal>Attachment: </font></b>";
    // The link is put together from several writes, so nothing else may be printed until the
    // closing quote. The name is URL-encoded for the address and escaped for the visible text.
    std::cout << "<a href=\"/cgi-bin/";
    write_request_prefix(options_, PrefixKind::link);
    std::cout << "&-get:";
    std::cout << url_encode(name, true);
    std::cout << "\">";
    std::cout << escape_markup(name);
    std::cout << "</a> (";
    std::cout << escape_markup(type);
    std::cout << ")";
    std::cout << std::endl;
}

void HtmlMailboxView::end_message() { std::cout << std::endl; }

void HtmlMailboxView::end_row(const MessageRow& row) {
    write_row_end(options_, row);
    std::cout << std::endl;
}

void HtmlMailboxView::deleting(std::int64_t number) {
    std::cout << "Delete message #" << number << std::endl;
    std::cout << "<br>" << std::flush;
}

// Closes the document, so further output needs a new begin_repetition first.
void HtmlMailboxView::end_repetition() {
    std::cout << "<p>" << std::endl;
    std::cout << "<hr size=1 width=100%>" << std::endl;
    std::cout << "<table cols=2 width=100%><tr>"
              << "<th align=left halign=left>Brought to you by <i>ZENMAR</i> power</th>"
              << "<th align=right halign=right>Version: " << kVersionDate << "</th>"
              << "</tr></table>" << std::endl;
    std::cout << "<br>" << options_.look.trailer.c_str() << "<br>" << "</body></html>" << std::endl;
}
