#include "web/web_pages.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "mime/attachment_type.h"
#include "core/text_helpers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "web/cgi_intake.h"
#include "web/extraction_tree.h"
#include "web/header_line.h"

namespace {

constexpr char kProgram[] = "zenmar.exe";
constexpr char kDefaultTitle[] = "ZENMAR Web Mail";
constexpr char kDefaultHeading[] = "<h2><center>ZENMAR Web Mail</center></h2>";
constexpr char kDefaultTextColor[] = "#000000";
constexpr char kDefaultBackgroundColor[] = "#ffffff";
constexpr char kFontLine[] = "<!font face=\"Verdana,Arial,Helvetica,sans-serif\" size=2>";
constexpr std::size_t kDeliveryBlock = 1024;

void append(std::string& out, const SharedString& value) { out.append(value.c_str()); }

SharedString encoded(const SharedString& value) { return url_encode(value, true); }

// "<title>...</title></head><body ...>" and a line end, as both heads write it.
void append_title_and_body(std::string& out, const RunSettings& s) {
    out += "<title>";
    if (s.title.empty())
        out += kDefaultTitle;
    else
        append(out, html_escape(s.title));
    out += "</title>";
    out += "</head><body";
    append(out, s.background);
    if (s.text_color.empty())
        out += std::string(" text=\"") + kDefaultTextColor + "\"";
    else
        append(out, s.text_color);
    if (s.bgcolor.empty())
        out += std::string(" bgcolor=\"") + kDefaultBackgroundColor + "\"";
    else
        append(out, s.bgcolor);
    out += ">\n";
}

void append_heading(std::string& out, const RunSettings& s) {
    if (s.header.empty())
        out += kDefaultHeading;
    else
        append(out, s.header);
}

std::string hidden_credentials(const RunSettings& s) {
    if (s.auth) return "";
    std::string out = "<input type=hidden name=zenmar_user value=\"";
    append(out, html_escape(s.user));
    out += "\"><input type=hidden name=zenmar_pass value=\"";
    append(out, html_escape(s.pass));
    out += "\">";
    return out;
}

void write_page(const std::string& text) { std::cout << text << std::flush; }

struct DeliveryType {
    const char* content_type;
    bool is_inline;
};

// The same extension table as attachments; every known type is shown in the browser.
DeliveryType delivery_type(const SharedString& name) {
    const char* type = attachment_type(name.c_str());
    return {type, std::strcmp(type, "application/octet-stream") != 0};
}

}  // namespace

SharedString request_prefix(const RunSettings& s, PrefixKind kind) {
    std::string out = kProgram;
    out += "?-cgi:";
    if (!s.title.empty()) {
        out += "-title";
    } else {
        out += "-host:";
        append(out, encoded(s.host));
    }
    if (s.auth) {
        out += "&-auth";
    } else if (kind == PrefixKind::form) {
        out += "&-post";
    } else {
        out += "&-user:";
        append(out, encoded(s.user));
        out += "&-pass:";
        append(out, encoded(s.pass));
    }
    return SharedString::from_bytes(out.data(), out.size());
}

void write_request_prefix(const RunSettings& settings, PrefixKind kind) {
    std::cout << request_prefix(settings, kind) << std::flush;
}

void write_hidden_credentials(const RunSettings& settings) {
    write_page(hidden_credentials(settings));
}

void write_mailbox_page_head(const RunSettings& s) {
    std::string out = "<html><head>";
    if (s.rm) {
        out += "<meta http-equiv=\"refresh\" content=\"1;url=/cgi-bin/";
        append(out, request_prefix(s, PrefixKind::link));
        out += "&-html&-br\">";
    } else if (s.br) {
        out += "<meta http-equiv=\"pragma\" content=\"no-cache\">";
    }
    append_title_and_body(out, s);
    append_heading(out, s);
    out += "\n";
    out += "<table cols=3 width=100% border=0><tr>";
    out += "<th align=left halign=left>";
    append(out, html_escape(s.user));
    out += "@";
    append(out, html_escape(s.host));
    out += "</th>";
    out += "<th align=center halign=center valign=bottom>";
    out += "<form method=post action=\"/cgi-bin/";
    append(out, request_prefix(s, PrefixKind::form));
    out += "&-msg:0&-reply&-html\">";
    out += hidden_credentials(s);
    out += "<input type=submit value=\"New message...\"></form></th>";
    out += "<th align=right halign=right>" + platform::date_text_now() + "</th>";
    out += "</tr></table>\n";
    out += "<hr size=1 width=100%><p>\n";
    out += kFontLine;
    write_page(out);
}

void write_result_page_head(const RunSettings& s) {
    std::string out = "<html><head>";
    out += "<meta http-equiv=\"Refresh\" content=\"3;url=/cgi-bin/";
    append(out, request_prefix(s, PrefixKind::link));
    out += "&-html&-br\">";
    out += "<meta http-equiv=\"Pragma\" content=\"no-cache\">";
    append_title_and_body(out, s);
    append_heading(out, s);
    out += "<table cols=2 width=100% border=0><tr>\n";
    out += "<td align=left halign=left>";
    append(out, html_escape(s.host));
    out += "</td>\n";
    out += "<td align=right halign=right>" + platform::date_text_now() + "</td>\n";
    out += "</tr></table><hr size=1 width=100%><p>\n";
    out += kFontLine;
    out += "<pre><font color=green><plaintext>";
    write_page(out);
}

void write_file_headers(RunSettings& settings, const SharedString& name) {
    DeliveryType type = delivery_type(name);
    settings.content_type = type.content_type;
    platform::set_stdout_binary();
    std::string shown;
    for (char c : single_header_line({name.c_str(), static_cast<std::size_t>(name.length())}))
        if (c != '"') shown += c;
    std::cout << "Content-Disposition: " << (type.is_inline ? "inline; " : "") << "filename=\""
              << shown << "\"" << std::endl;
}

int deliver_file(const RunSettings& settings) {
    std::string directory;
    if (!is_safe_file_name(settings.file) || !extraction_directory(settings.user, directory)) {
        std::cout << kPathRefusal << std::endl;
        return 1;
    }
    std::string path = directory + "/" + settings.file.c_str();
    platform::FileStatus status;
    if (platform::file_status(path.c_str(), status) == 0 || status.is_directory) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    char block[kDeliveryBlock];
    for (;;) {
        in.read(block, static_cast<std::streamsize>(sizeof block));
        std::streamsize got = in.gcount();
        if (got > 0) std::cout.write(block, got);
        if (got < static_cast<std::streamsize>(sizeof block)) break;
    }
    std::cout.flush();
    return 0;
}
