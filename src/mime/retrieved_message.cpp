#include "mime/retrieved_message.h"


void RetrievedMessage::clear() {
    headers = MessageHeaders{};
    current_type = std::string();
    text_buffer.reset();
    text_buffer.terminate();
    parts.clear();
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

const char* RetrievedMessage::text() const { return text_buffer.data.get(); }

const char* RetrievedMessage::content_type() const {
    return current_type ? current_type->c_str() : "text/plain";
}

std::int32_t RetrievedMessage::part_count() const {
    return static_cast<std::int32_t>(parts.size());
}

std::optional<MessagePart> RetrievedMessage::take_part() {
    if (parts.empty()) return std::nullopt;
    MessagePart part = std::move(parts.front());
    parts.pop_front();
    current_type = part.type;
    return part;
}
