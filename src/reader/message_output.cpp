#include "reader/message_output.h"

#include <fstream>
#include <optional>
#include <string>

#include "platform/files.h"
#include "reader/extraction_tree.h"
#include "reader/part_files.h"
#include "reader/pop3_client.h"

namespace {

// The text of an unnamed part up to a 0 byte it may hold, and the line saying it was cut.
std::string part_text(const MessagePart& part) {
    std::string text = part.text.substr(0, part.text.find('\0'));
    if (part.cut) text += cut_note(text, part.text.size());
    return text;
}

// Moves a named part's file to `path` (an entry there is replaced); a file that cannot be moved
// is removed.
void place_part_file(const MessagePart& part, const std::string& path) {
    if (part.file.empty()) return;
    if (!platform::rename_file(part.file.c_str(), path.c_str())) {
        platform::remove_file(part.file.c_str());
    }
}

}  // namespace

int show_message(Pop3Client& client, const ReaderJob& job, MailboxView& view,
                 std::string& reply_text) {
    const bool reply = job.reply;
    const char* text = client.text() != nullptr ? client.text() : "";

    view.begin_message(is_html_type(client.content_type()));
    if (reply)
        reply_text = text;
    else
        view.message_text(text);

    bool reply_part_taken = false;
    while (std::optional<MessagePart> part = client.take_part()) {
        if (has_part_name(part->name)) {
            if (client.parts.directory_refused()) {
                view.fatal_line(kPathRefusal);
                return 1;
            }
            const std::string name = safe_attachment_name(part->name.c_str());
            place_part_file(*part, client.parts.directory() + "/" + name);
            view.attachment(name, client.content_type());
            continue;
        }
        if (reply) {
            if (!reply_part_taken) reply_text += part_text(*part);
            reply_part_taken = true;
            continue;
        }
        view.text_part(part_text(*part), client.content_type());
    }
    view.end_message();
    return 0;
}

void save_message(Pop3Client& client, const ReaderJob& job) {
    std::ios::openmode mode = std::ios::out | std::ios::app;
    if (!is_text_type(client.content_type())) mode |= std::ios::binary;
    std::ofstream out(job.save_file.c_str(), mode);
    if (!out) return;
    const char* text = client.text() != nullptr ? client.text() : "";
    out.write(text, static_cast<std::streamsize>(client.message.text_length()));
    if (job.relay.host.empty() && !job.raw) {
        out << '\n';
        while (std::optional<MessagePart> part = client.take_part()) {
            if (has_part_name(part->name)) {
                const std::string name = safe_attachment_name(part->name.c_str());
                place_part_file(*part, name);
                out << "Attachment: " << name << '\n';
            } else {
                out << part->text;
                if (part->cut) out << cut_note(part->text, part->text.size());
                out << '\n';
            }
        }
    }
}
