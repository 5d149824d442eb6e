/*
 * Takes a retrieved message out of the client and either shows it or appends it to a file. The
 * message's text is handled first; then the collected parts are drained through TakenPart until
 * part_count is 0, which save_message does only without -relay and -raw. A named part becomes a
 * file of its own, while an unnamed one is treated as more text. The client's content type is read
 * for the message before the first part is taken, and for a part after taking it, so that order
 * must stay.
 */
#include "mailbox/message_output.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>

#include "core/ascii_case.h"
#include "core/text_helpers.h"
#include "mailbox/page_text.h"
#include "mailbox/part_files.h"
#include "mailbox/pop3_client.h"
#include "platform/files.h"
#include "web/cgi_intake.h"
#include "web/extraction_tree.h"
#include "web/web_pages.h"

namespace {

bool is_html_type(std::string_view type) { return equals_ignoring_case(type, "text/html"); }

// One collected part taken from the client; its data and name are released with it.
struct TakenPart {
    // Both arrays are owned here and freed with delete[], so next_part has to hand over memory
    // from new[]; either may be null.
    std::unique_ptr<char[]> data;
    std::unique_ptr<char[]> name;
    std::size_t length = 0;

    explicit TakenPart(Pop3Client& client) {
        std::int32_t count = 0;
        char* part_name = nullptr;
        data.reset(client.next_part(count, part_name));
        name.reset(part_name);
        // Stays 0 for a null array or a count below 1, so bytes() and length together describe a
        // readable range.
        length = data && count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    // An empty name counts as none, and the part is then treated as text.
    bool named() const { return name && name[0] != '\0'; }
    const char* bytes() const { return data ? data.get() : ""; }
};

void write_out(std::string_view text) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_page_text(std::string_view text, bool escape) {
    if (escape)
        write_out(escape_markup(text));
    else
        write_out(text);
}

// "Attachment: NAME" and, in HTML, the -get link and the part's type; the file is written
// between the label and the name.
void show_attachment(Pop3Client& client, const RunSettings& settings, const TakenPart& part,
                     const std::string& directory) {
    // The reduced name serves the file, the link and the label alike, so the link asks for the
    // name that was written.
    const std::string name = safe_attachment_name(part.name.get());
    const std::string type = client.content_type();
    const bool html = settings.html != 0;
    if (html) write_out("<br><b><font color=teal>");
    write_out("Attachment: ");
    if (html) write_out("</font></b>");
    std::cout << std::flush;
    const std::string path = directory + "/" + name;
    write_part_file(path.c_str(), part.bytes(), part.length, is_text_type(type));
    if (html) {
        write_out("<a href=\"/cgi-bin/");
        write_request_prefix(settings, PrefixKind::link);
        write_out("&-get:");
        // Encoding every byte leaves no quote or '&' that could end the link or its option early:
        // "a.b" becomes "%61%2E%62".
        std::cout << url_encode(name.c_str(), true);
        write_out("\">");
    }
    write_page_text(name, html);
    if (html) {
        write_out("</a> (");
        write_out(escape_markup(type));
        write_out(")");
    }
    std::cout << std::endl;
}

}  // namespace

bool prepare_extraction_directory(const SharedString& user, std::string& path) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (std::strstr(user.c_str(), "..") != nullptr) return false;
    if (!extraction_directory(user, path)) return false;
    // The root comes first because the user's directory is made inside it; only the result for the
    // user's directory decides.
    platform::make_private_directory(extraction_root().c_str());
    // The user's own directory must be ours: never write through a planted link.
    return platform::make_private_directory(path.c_str()) == 1;
}

int show_message(Pop3Client& client, const RunSettings& settings, SharedString& reply_text) {
    const bool html = settings.html != 0;
    const bool reply = settings.reply != 0;
    const char* text = client.text() != nullptr ? client.text() : "";
    const bool html_message = is_html_type(client.content_type());
    // Couples the pre element around the message text with the escaping of that text; both are off
    // in plain text output and for a text/html message.
    const bool pre = html && !html_message;

    if (reply) {
        // The assignment drops the text of an earlier message, so a quotation never runs over from
        // one row into the next.
        reply_text = text;
    } else {
        if (pre) write_out("<pre>");
        write_page_text(text, pre);
        std::cout << std::endl;
        if (pre) write_out("</pre>");
        if (html) write_out("<p>");
        std::cout << std::flush;
    }

    std::string directory;
    bool directory_ready = false;
    bool reply_part_taken = false;
    while (client.part_count() != 0) {
        TakenPart part(client);
        if (part.named()) {
            // Prepared at the first named part and then reused, so a message without attachments
            // needs no directory and cannot fail on one.
            if (!directory_ready) {
                if (!prepare_extraction_directory(settings.user, directory)) {
                    std::cout << kPathRefusal << std::endl;
                    return 1;
                }
                directory_ready = true;
            }
            show_attachment(client, settings, part, directory);
            continue;
        }
        // A piece of text: its bytes up to a 0 byte, if it holds one.
        const void* nul = std::memchr(part.bytes(), 0, part.length);
        // For the five bytes "ab", 0, "cd" the piece is "ab"; save_message writes all five.
        std::string_view piece(part.bytes(), nul != nullptr
                                                 ? static_cast<std::size_t>(
                                                       static_cast<const char*>(nul) - part.bytes())
                                                 : part.length);
        if (pre && !reply) write_out("<pre>");
        if (reply) {
            // Only the first unnamed part joins the quotation. Later ones are still taken, since
            // the loop ends only when no part is left, but their text is dropped.
            if (!reply_part_taken) reply_text += SharedString::from_bytes(piece.data(), piece.size());
            reply_part_taken = true;
            continue;
        }
        // The part's own type decides about escaping here, not the type of the whole message.
        write_page_text(piece, html && !is_html_type(client.content_type()));
        std::cout << std::endl;
        if (pre) write_out("</pre>");
        if (html) write_out("<br>");
        std::cout << std::flush;
    }
    std::cout << std::endl;
    return 0;
}

void save_message(Pop3Client& client, const RunSettings& settings) {
    // Append mode lets all messages of a range collect in the same file.
    std::ios::openmode mode = std::ios::out | std::ios::app;
    if (!is_text_type(client.content_type())) mode |= std::ios::binary;
    std::ofstream out(settings.file.c_str(), mode);
    if (!out) return;
    const char* text = client.text() != nullptr ? client.text() : "";
    // The counted length ends the text, not the first 0 byte.
    out.write(text, static_cast<std::streamsize>(client.message.text_length()));
    // With -relay or -raw the collected parts stay in the client, untaken.
    if (settings.relay.empty() && !settings.raw) {
        out << '\n';
        while (client.part_count() != 0) {
            TakenPart part(client);
            if (part.named()) {
                const std::string name = safe_attachment_name(part.name.get());
                write_part_file(name.c_str(), part.bytes(), part.length,
                                is_text_type(client.content_type()));
                out << "Attachment: " << name << '\n';
            } else {
                out.write(part.bytes(), static_cast<std::streamsize>(part.length));
                out << '\n';
            }
        }
    }
}
