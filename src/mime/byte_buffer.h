// ByteBuffer: a heap byte buffer that grows on demand, for message texts and part bodies that
// are received line by line at their end.
#pragma once

#include <cstddef>
#include <vector>

class ByteBuffer {
public:
    // Makes room for `count` more bytes after `length`, keeping every byte already there (those
    // beyond `length` included), so a line being received at the end survives the growth. The
    // storage grows as a vector does, by what it holds. Results: the first byte after `length`.
    char* room_after_end(std::size_t count);
    // Appends `count` bytes.
    void append(const char* bytes, std::size_t count);
    // Stores a NUL after `length` (not counted).
    void terminate();
    // Frees the storage.
    void reset();
    // Empties the contents; the storage is kept for the next contents when it is no larger than
    // `keep` bytes, else freed.
    void empty(std::size_t keep);
    // The bytes; null before any storage.
    char* data() { return storage_.empty() ? nullptr : storage_.data(); }
    const char* data() const { return storage_.empty() ? nullptr : storage_.data(); }

    std::size_t length = 0;  // bytes that belong to the contents

private:
    std::vector<char> storage_;
};
