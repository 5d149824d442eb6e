// ByteBuffer: a heap byte buffer that grows on demand, for message texts and part bodies that
// are received line by line at their end.
#pragma once

#include <cstddef>

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Makes room for `count` more bytes after `length`. Growth at least doubles the capacity
    // and keeps every byte of the old capacity (those beyond `length` included), so a line
    // being received at the end survives the move. Results: the first byte after `length`.
    char* room_after_end(std::size_t count);
    // Appends `count` bytes.
    void append(const char* bytes, std::size_t count);
    // Stores a NUL after `length` (not counted).
    void terminate();
    // Hands the storage to the caller, NUL-terminated after `length` (release it with delete[]);
    // the buffer is then empty.
    char* release();
    // Frees the storage.
    void reset();

    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;  // bytes that belong to the contents
};
