/*
 * Delivers the message the client last retrieved, either to a view or to the end of a file. Both
 * ways handle the text first and then drain the client's parts through take_part, giving named
 * parts their final file name through client.parts. Draining uses the parts up, so a message goes
 * through one of the two functions once.
 */
#include "reader/message_output.h"

#include <fstream>
#include <optional>
#include <string>

#include "core/failure_note.h"
#include "platform/file_streams.h"
#include "reader/extraction_tree.h"
#include "reader/part_files.h"
#include "reader/pop3_client.h"

namespace {

// The text of an unnamed part up to a 0 byte it may hold, and the line saying it was cut.
std::string part_text(const MessagePart& part) {
    // Without a 0 byte, find gives npos and substr keeps the whole text.
    std::string text = part.text.substr(0, part.text.find('\0'));
    if (part.cut) text += cut_note(text, part.text.size());
    return text;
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

    // Only the first unnamed part is quoted, but the loop goes on so that named parts after it
    // still get their names.
    bool reply_part_taken = false;
    while (std::optional<MessagePart> part = client.take_part()) {
        if (has_part_name(part->name)) {
            // Checked at the first named part, so a message without attachments is shown even when
            // the directory was refused. Returning here skips end_message.
            if (!client.parts.refusal().empty()) {
                view.fatal_line(client.parts.refusal());
                note_failure_line(client.parts.refusal());
                return 1;
            }
            const std::optional<std::string> name =
                client.parts.place(*part, safe_attachment_name(part->name));
            // A part for which place gives no name is passed over without a report.
            if (name) view.attachment(*name, client.content_type());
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

std::string save_message(Pop3Client& client, const ReaderJob& job) {
    std::ios::openmode mode = std::ios::out | std::ios::app;
    // Text types stay in text mode, where the system may translate line ends; other content must
    // reach the file byte for byte.
    if (!is_text_type(client.content_type())) mode |= std::ios::binary;
    std::ofstream out = platform::open_output_stream(job.save_file, mode);
    if (!out) return "the file cannot be opened for writing";
    const char* text = client.text() != nullptr ? client.text() : "";
    // The stored length is used rather than the first 0 byte, so text holding 0 bytes is written
    // whole. Spilled text follows directly, before any part.
    out.write(text, static_cast<std::streamsize>(client.message.text_length()));
    if (client.message.text_spilled) client.spill.copy_to(out);
    if (job.relay.host.empty() && !job.raw) {
        out << '\n';
        while (std::optional<MessagePart> part = client.take_part(&out)) {
            if (has_part_name(part->name)) {
                const std::optional<std::string> name =
                    client.parts.place(*part, safe_attachment_name(part->name));
                if (name) out << "Attachment: " << *name << '\n';
            } else {
                out << part->text;
                if (part->cut) out << cut_note(part->text, part->text.size());
                out << '\n';
            }
        }
    }
    // Flushing first brings out errors of still buffered data, which the stream test below would
    // otherwise miss.
    out.flush();
    if (!out) return "writing to the file failed";
    return std::string();
}
