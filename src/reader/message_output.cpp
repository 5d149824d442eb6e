#include "reader/message_output.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include "reader/pop3_client.h"
#include "reader/extraction_tree.h"
#include "reader/part_files.h"

namespace {

// One collected part taken from the client.
struct TakenPart {
    MessagePart part;
    std::size_t length = 0;

    explicit TakenPart(Pop3Client& client) : part(client.take_part().value_or(MessagePart{})) {
        length = part.data.data ? part.data.length : 0;
    }
    // The name as the message gives it, up to a 0 byte it may hold.
    const char* name() const { return part.name.c_str(); }
    bool named() const { return name()[0] != '\0'; }
    const char* bytes() const { return part.data.data ? part.data.data.get() : ""; }
    // The part's bytes up to a 0 byte, if it holds one.
    std::string_view text() const {
        const void* nul = std::memchr(bytes(), 0, length);
        return {bytes(), nul != nullptr ? static_cast<std::size_t>(
                                              static_cast<const char*>(nul) - bytes())
                                        : length};
    }
};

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

    std::optional<TreeDirectory> tree;
    bool reply_part_taken = false;
    while (client.part_count() != 0) {
        TakenPart part(client);
        if (part.named()) {
            if (!tree) {
                std::string directory = job.extraction_directory;
                if (directory.empty() && !console_extraction_directory(job.user, directory)) {
                    view.fatal_line(kPathRefusal);
                    return 1;
                }
                tree = open_tree_directory(directory);
                if (!tree->handle.is_open()) {
                    view.fatal_line(tree->refusal);
                    return 1;
                }
            }
            const std::string name = safe_attachment_name(part.name());
            const std::string type = client.content_type();
            tree->handle.replace_file(name, std::string_view(part.bytes(), part.length),
                                      is_text_type(type));
            view.attachment(name, type);
            continue;
        }
        if (reply) {
            if (!reply_part_taken) reply_text += part.text();
            reply_part_taken = true;
            continue;
        }
        view.text_part(part.text(), client.content_type());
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
        while (client.part_count() != 0) {
            TakenPart part(client);
            if (part.named()) {
                const std::string name = safe_attachment_name(part.name());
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
