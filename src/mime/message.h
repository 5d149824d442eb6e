// The outgoing message as a value, and the switches that decide how it is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mime {

struct Message {
    std::string to;       // recipients: an address list (or newsgroups, "," separated)
    std::string cc;       // copies, an address list; empty for none
    std::string from;     // an address list (its first mailbox is the sender)
    std::string subject;  // no Subject line when empty
    // The text; it is not copied, so its bytes must stay while the message is written.
    std::string_view text;
    bool html = false;                     // the text is HTML
    std::vector<std::string> attachments;  // paths of the files attached, in order
};

struct WriteOptions {
    bool raw = false;                 // the text alone: no header block, no end of data
    bool use_mime = true;             // MIME header lines and parts
    bool map_8bit = true;             // quoted-printable text (else as it is, when it can be)
    bool binary = false;              // every attachment as application/octet-stream
    bool remove_attachments = false;  // delete each attachment file after its part
    bool news = false;                // "Newsgroups" header lines in place of To and Cc
    bool noarchive = false;           // news: "X-no-archive: yes"
    // The -bufsiz: value (64 for 0 or less). The writer's blocks are large whatever it says:
    // small ones would cost a send or a read per few hundred bytes.
    std::int32_t buffer_size = 512;
};

}  // namespace mime
