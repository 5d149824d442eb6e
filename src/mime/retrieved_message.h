// RetrievedMessage: what one retrieval leaves behind: five header values, the current content
// type, the message text and the parts collected from a multipart body. MessagePart: one
// collected part.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "mime/byte_buffer.h"

struct MessagePart {
    ByteBuffer data;    // the decoded body; data.length bytes belong to the part
    std::string name;   // file name from the part's header block ("" when none; untrusted)
    std::string type;   // content type in force when the part was closed
};

struct MessageHeaders {
    // Values of "Subject: ", "To: ", "From: ", "Reply-To: " and "Date: "; empty optional when
    // the message has no such line.
    std::optional<std::string> subject;
    std::optional<std::string> to;
    std::optional<std::string> from;
    std::optional<std::string> reply_to;
    std::optional<std::string> date;
};

class RetrievedMessage {
public:
    // Starts an empty message: no header values, content type "", text "", no parts.
    void clear();

    // The subject, or "[no subject]".
    const char* subject() const;
    // The recipient, or "[unknown]".
    const char* to() const;
    // Reply-To when present, else From, else "[unknown]".
    const char* sender() const;
    // The date, or "[unknown]".
    const char* date() const;
    // The stored lines, each ended by a line feed, NUL-terminated; null before the first
    // retrieval.
    const char* text() const;
    // Bytes of text (the terminator not counted).
    std::size_t text_length() const { return text_buffer.length; }
    // The current content type, or "text/plain" before the first retrieval.
    const char* content_type() const;
    // Collected parts not yet taken.
    std::int32_t part_count() const;
    // Takes the first collected part (none when no part is left); its type becomes the
    // current content type.
    std::optional<MessagePart> take_part();

    MessageHeaders headers;
    std::optional<std::string> current_type;  // empty optional before the first retrieval
    ByteBuffer text_buffer;                   // no storage before the first retrieval
    std::deque<MessagePart> parts;            // in the order the parts were opened
};
