#include "mime/byte_buffer.h"

#include <cstring>
#include <utility>

ByteBuffer::~ByteBuffer() { reset(); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      capacity(std::exchange(other.capacity, 0)),
      length(std::exchange(other.length, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        reset();
        data = std::exchange(other.data, nullptr);
        capacity = std::exchange(other.capacity, 0);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

char* ByteBuffer::room_after_end(std::size_t count) {
    if (capacity - length < count) {
        std::size_t wanted = length + count;
        std::size_t grown = capacity * 2;
        if (grown < wanted) grown = wanted;
        char* bigger = new char[grown];
        if (capacity > 0) std::memcpy(bigger, data, capacity);
        delete[] data;
        data = bigger;
        capacity = grown;
    }
    return data + length;
}

void ByteBuffer::append(const char* bytes, std::size_t count) {
    char* end = room_after_end(count);
    if (count > 0) std::memcpy(end, bytes, count);
    length += count;
}

void ByteBuffer::terminate() {
    *room_after_end(1) = '\0';
}

char* ByteBuffer::release() {
    terminate();
    char* taken = data;
    data = nullptr;
    capacity = 0;
    length = 0;
    return taken;
}

void ByteBuffer::reset() {
    delete[] data;
    data = nullptr;
    capacity = 0;
    length = 0;
}
