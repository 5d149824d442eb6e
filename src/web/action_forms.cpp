/*
 * Ends a mailbox row with either small button forms or a full reply form, all written straight to
 * standard output. The row end opens a table cell, and whichever branch runs closes it and opens
 * another, so the closing tags at the end fit in all cases. The reply form goes out in two parts,
 * because the hidden login fields have to land between its opening tag and its visible fields.
 */
#include "web/action_forms.h"

#include <iostream>
#include <string>

#include "core/ascii_case.h"
#include "core/text_helpers.h"
#include "web/web_pages.h"

namespace {

// The button form of message `number` with the request's options.
void write_action_form(const RunOptions& options, std::int32_t number, const char* request,
                       const char* button) {
    // For message 7 and the View button the query tail becomes "&-msg:7&-html&-extract".
    std::cout << button_form(options, "&-msg:" + std::to_string(number) + request, button)
              << std::flush;
}

bool begins_with_re(const std::string& subject) { return starts_with_ignoring_case(subject, "re:"); }


void write_text(const std::string& text) { std::cout << text << std::flush; }

}  // namespace

// The text "a\nb" becomes "&gt; a\n&gt; b". The mark is already escaped, so the text has to be
// escaped before it comes here, not after.
std::string quote_reply(const std::string& text) {
    if (text.empty()) return std::string();
    std::string out = "&gt; ";
    for (char c : text) {
        out += c;
        if (c == '\n') out += "&gt; ";
    }
    return out;
}

void write_reply_form(const RunOptions& options, const MessageRow& row) {
    std::string subject = row.subject;
    std::string introduction;
    // The subject decides both parts: a message with an empty one gets no "wrote:" line either,
    // even when its sender is known.
    if (!row.subject.empty()) {
        introduction = row.sender + " wrote: ";
        if (!begins_with_re(row.subject)) subject = "RE: " + row.subject;
    }

    std::string out = "<form method=post enctype=\"multipart/form-data\" action='/cgi-bin/";
    out += request_prefix(options, PrefixKind::upload);
    out += "&-from:";
    out += url_encode(row.to, true);
    out += "&-reply&-post&-upload&-rm'>";
    write_text(out);
    write_hidden_token(options);

    out = "<table border=0>";
    out += "<tr><td><b>Subject:</b></td><td><input type=text size=50 name=zenmar_subject value=\"";
    out += html_escape(subject);
    out += "\"></td></tr>";
    out += "<tr><td><b>To:</b></td><td><input type=text size=50 name=zenmar_to value=\"";
    out += html_escape(row.sender);
    out += "\"></td></tr>";
    out += "<tr><td><b>Cc:</b></td><td><input type=text size=50 name=zenmar_cc value=\"\">"
           "</td></tr>";
    out += "</table>";

    out += "<textarea nowrap name=zenmar_data cols=72 rows=10>";
    out += escape_markup(introduction);
    out += '\n';
    out += quote_reply(escape_markup(row.reply_text));
    out += '\n';
    out += "</textarea><p>";

    out += "<input type=file name=filename><br><input type=submit value=\"Send\">\n";
    out += "<input type=checkbox name=zenmar_verbose> Trace?\n";
    out += "<input type=checkbox name=zenmar_html> HTML?\n";
    out += "</form></td><td>\n";
    write_text(out);
}

void write_row_end(const RunOptions& options, const MessageRow& row) {
    write_text("<br clear=all><br><table><tr><td>");
    if (options.brief) {
        write_action_form(options, row.number, "&-html&-extract", "View...");
        write_text("</td><td>\n");
    } else if (options.reply) {
        write_reply_form(options, row);
    } else {
        write_action_form(options, row.number, "&-reply&-html&-extract", "Reply...");
        write_text("</td><td>\n");
    }
    // With both switches set, the row gets the View button but neither the reply form nor Delete.
    if (options.brief && !options.reply)
        write_action_form(options, row.number, "&-rm&-br&-html", "Delete");
    write_text("</td></tr></table></p><br><br>\n</td></tr>");
}
