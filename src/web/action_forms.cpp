#include "web/action_forms.h"

#include <iostream>
#include <string>

#include "core/ascii_case.h"
#include "core/text_helpers.h"
#include "mailbox/page_text.h"
#include "web/web_pages.h"

namespace {

constexpr char kProgram[] = "zenmar.exe";

void append(std::string& out, const SharedString& value) {
    out.append(value.c_str(), static_cast<std::size_t>(value.length()));
}

// "<form method=post action=\"/cgi-bin/" + prefix + "&-msg:N" + options + "\">", the hidden
// fields and the button.
void write_action_form(const RunSettings& settings, std::int32_t number, const char* options,
                       const char* button) {
    std::cout << "<form method=post action=\"/cgi-bin/";
    write_request_prefix(settings, PrefixKind::form);
    std::cout << "&-msg:" << number << options << "\">";
    write_hidden_credentials(settings);
    std::cout << "<input type=submit value=\"" << button << "\"></form>" << std::flush;
}

bool begins_with_re(const std::string& subject) { return starts_with_ignoring_case(subject, "re:"); }

SharedString shared(const std::string& text) { return SharedString::from_bytes(text.data(), text.size()); }

void write_text(const std::string& text) { std::cout << text << std::flush; }

}  // namespace

std::string quote_reply(const std::string& text) {
    if (text.empty()) return std::string();
    std::string out = "&gt; ";
    for (char c : text) {
        out += c;
        if (c == '\n') out += "&gt; ";
    }
    return out;
}

void write_reply_form(const RunSettings& settings, const MessageRow& row) {
    std::string subject = row.subject;
    std::string introduction;
    if (!row.subject.empty()) {
        introduction = row.sender + " wrote: ";
        if (!begins_with_re(row.subject)) subject = "RE: " + row.subject;
    }

    std::string out = "<form method=post enctype=\"multipart/form-data\" action='/cgi-bin/";
    out += kProgram;
    out += "?-cgi:";
    if (!settings.title.empty()) {
        out += "-title";
    } else {
        out += "-host:";
        append(out, url_encode(settings.host, true));
    }
    if (settings.auth) out += "&-auth";
    out += "&-from:";
    append(out, url_encode(shared(row.to), true));
    out += "&-reply&-post&-upload&-rm'>";
    write_text(out);
    write_hidden_credentials(settings);

    out = "<table border=0>";
    out += "<tr><td><b>Subject:</b></td><td><input type=text size=50 name=zenmar_subject value=\"";
    append(out, html_escape(shared(subject)));
    out += "\"></td></tr>";
    out += "<tr><td><b>To:</b></td><td><input type=text size=50 name=zenmar_to value=\"";
    append(out, html_escape(shared(row.sender)));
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

void write_row_end(const RunSettings& settings, const MessageRow& row) {
    write_text("<br clear=all><br><table><tr><td>");
    if (settings.br) {
        write_action_form(settings, row.number, "&-html&-extract", "View...");
        write_text("</td><td>\n");
    } else if (settings.reply) {
        write_reply_form(settings, row);
    } else {
        write_action_form(settings, row.number, "&-reply&-html&-extract", "Reply...");
        write_text("</td><td>\n");
    }
    if (settings.br && !settings.reply)
        write_action_form(settings, row.number, "&-rm&-br&-html", "Delete");
    write_text("</td></tr></table></p><br><br>\n</td></tr>");
}
