// RetrievedMessage: what one retrieval leaves behind: five header values, the current content
// type and the message text (the parts of a multipart body go to a PartSink as they come).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mime/byte_buffer.h"

struct MessageHeaders {
    // Values of "Subject: ", "To: ", "From: ", "Reply-To: " and "Date: "; empty optional when
    // the message has no such line.
    std::optional<std::string> subject;
    std::optional<std::string> to;
    std::optional<std::string> from;
    std::optional<std::string> reply_to;
    std::optional<std::string> date;
};

// Default ceiling of a message text (and of each text part a reader holds to show it).
inline constexpr std::size_t kTextCeiling = std::size_t{50} << 20;

// Storage of a message text kept for the next message (a larger one is freed).
inline constexpr std::size_t kKeptTextStorage = std::size_t{4} << 20;

// The line that ends a text cut at `ceiling` bytes (`text`: what was kept), its own line even
// when the kept text ends inside a line.
std::string cut_note(std::string_view text, std::size_t ceiling);

class RetrievedMessage {
public:
    // Starts an empty message: no header values, content type "", text "".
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
    // Sets the current content type (that of a part being shown).
    void set_content_type(const std::string& type) { current_type = type; }

    MessageHeaders headers;
    std::optional<std::string> current_type;  // empty optional before the first retrieval
    ByteBuffer text_buffer;                   // no storage before the first retrieval
    bool text_cut = false;  // the text reached its ceiling: the rest of it was not kept
    bool text_spilled = false;  // the text reached its ceiling: the rest went to the overflow
};
