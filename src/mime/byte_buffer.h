// ByteBuffer: a heap byte buffer that grows on demand, for message texts and part bodies that
// are received line by line at their end.
#pragma once

#include <cstddef>
#include <memory>

class ByteBuffer {
public:
    // Makes room for `count` more bytes after `length`. Growth at least doubles the capacity
    // and keeps every byte of the old capacity (those beyond `length` included), so a line
    // being received at the end survives the move. Results: the first byte after `length`.
    char* room_after_end(std::size_t count);
    // Appends `count` bytes.
    void append(const char* bytes, std::size_t count);
    // Stores a NUL after `length` (not counted).
    void terminate();
    // Hands the storage over, NUL-terminated after `length`; the buffer is then empty.
    std::unique_ptr<char[]> release();
    // Frees the storage.
    void reset();

    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    std::size_t length = 0;  // bytes that belong to the contents
};
