/*
 * Resets the record between retrievals and gives its values as C strings, with a fixed text in
 * place of an absent header. The header pointers lead into the object's own strings, so they hold
 * only until clear or another change to those values.
 */
#include "mime/retrieved_message.h"

std::string cut_note(std::string_view text, std::size_t ceiling) {
    // Kept text "abc" gets a line feed before the note; empty text needs none.
    std::string note = text.empty() || text.back() == '\n' ? "" : "\n";
    return note + "[The rest of this text was dropped: it is longer than " +
           std::to_string(ceiling) + " bytes]\n";
}

void RetrievedMessage::clear() {
    headers = MessageHeaders{};
    // Set but empty, so content_type() gives "" rather than "text/plain" until a type is set.
    current_type = std::string();
    text_buffer.empty(kKeptTextStorage);
    text_buffer.terminate();
    text_cut = false;
    text_spilled = false;
}

const char* RetrievedMessage::subject() const {
    return headers.subject ? headers.subject->c_str() : "[no subject]";
}

const char* RetrievedMessage::to() const {
    return headers.to ? headers.to->c_str() : "[unknown]";
}

const char* RetrievedMessage::sender() const {
    if (headers.reply_to) return headers.reply_to->c_str();
    if (headers.from) return headers.from->c_str();
    return "[unknown]";
}

const char* RetrievedMessage::date() const {
    return headers.date ? headers.date->c_str() : "[unknown]";
}

const char* RetrievedMessage::text() const { return text_buffer.data(); }

const char* RetrievedMessage::content_type() const {
    return current_type ? current_type->c_str() : "text/plain";
}

