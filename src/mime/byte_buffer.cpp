#include "mime/byte_buffer.h"

#include <cstring>

char* ByteBuffer::room_after_end(std::size_t count) {
    if (capacity - length < count) {
        const std::size_t wanted = length + count;
        const std::size_t grown = capacity * 2 < wanted ? wanted : capacity * 2;
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (capacity > 0) std::memcpy(bigger.get(), data.get(), capacity);
        data = std::move(bigger);
        capacity = grown;
    }
    return data.get() + length;
}

void ByteBuffer::append(const char* bytes, std::size_t count) {
    char* end = room_after_end(count);
    if (count > 0) std::memcpy(end, bytes, count);
    length += count;
}

void ByteBuffer::terminate() { *room_after_end(1) = '\0'; }

std::unique_ptr<char[]> ByteBuffer::release() {
    terminate();
    capacity = 0;
    length = 0;
    return std::move(data);
}

void ByteBuffer::reset() {
    data.reset();
    capacity = 0;
    length = 0;
}
