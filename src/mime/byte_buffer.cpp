/*
 * The vector's size is the room available, while length marks how much of it is contents; length
 * must never exceed that size.
 */
#include "mime/byte_buffer.h"

#include <cstring>

char* ByteBuffer::room_after_end(std::size_t count) {
    if (storage_.size() - length < count) storage_.resize(length + count);
    return storage_.data() + length;
}

void ByteBuffer::append(const char* bytes, std::size_t count) {
    char* end = room_after_end(count);
    if (count > 0) std::memcpy(end, bytes, count);
    length += count;
}

void ByteBuffer::terminate() { *room_after_end(1) = '\0'; }

void ByteBuffer::empty(std::size_t keep) {
    if (storage_.capacity() > keep) {
        reset();
        return;
    }
    length = 0;
}

void ByteBuffer::reset() {
    // Swapping with an empty temporary gives the memory back, which clear() would not.
    std::vector<char>().swap(storage_);
    length = 0;
}
