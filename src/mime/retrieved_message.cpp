#include "mime/retrieved_message.h"

#include <climits>
#include <cstring>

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

const char* RetrievedMessage::text() const { return text_buffer.data; }

const char* RetrievedMessage::content_type() const {
    return current_type ? current_type->c_str() : "text/plain";
}

std::int32_t RetrievedMessage::part_count() const {
    return static_cast<std::int32_t>(parts.size());
}

char* RetrievedMessage::next_part(std::int32_t& length, char*& name) {
    if (parts.empty()) {
        length = 0;
        name = nullptr;
        return nullptr;
    }
    MessagePart part = std::move(parts.front());
    parts.pop_front();
    std::size_t bytes = part.data.length;
    length = bytes > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX
                                                           : static_cast<std::int32_t>(bytes);
    name = new char[part.name.size() + 1];
    std::memcpy(name, part.name.c_str(), part.name.size() + 1);
    current_type = std::move(part.type);
    return part.data.release();
}
