/*
 * Hands out a request body from a block buffer that is refilled from the stream only once it is
 * used up. Two counters run apart: one for bytes taken from the stream, which limits further
 * reads, and one for bytes given to callers.
 */
#include "web/body_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>

#include "platform/files.h"

BodyInput::BodyInput(std::istream& in, std::int64_t announced)
    : in_(in), announced_(announced > 0 ? announced : 0) {}

bool BodyInput::refill() {
    pos_ = end_ = 0;
    // Asking for more than was announced could wait forever on an input the server keeps open.
    if (requested_ >= announced_ || !in_.good()) return false;
    if (block_.empty()) block_.resize(kBlockSize);
    const std::int64_t left = announced_ - requested_;
    const std::size_t want = left < static_cast<std::int64_t>(kBlockSize)
                                 ? static_cast<std::size_t>(left)
                                 : kBlockSize;
    // A short read ends the stream's good state, but its bytes still count; the next refill then
    // returns false.
    in_.read(block_.data(), static_cast<std::streamsize>(want));
    std::streamsize got = in_.gcount();
    if (got <= 0) return false;
    end_ = static_cast<std::size_t>(got);
    requested_ += static_cast<std::int64_t>(got);
    return true;
}

int BodyInput::get_slow() {
    if (!refill()) return -1;
    ++consumed_;
    // The cast keeps byte 0xFF at 255, apart from the -1 that means the end.
    return static_cast<unsigned char>(block_[pos_++]);
}

int BodyInput::peek() {
    if (pos_ >= end_ && !refill()) return -1;
    return static_cast<unsigned char>(block_[pos_]);
}

std::size_t BodyInput::take_until(char stop, char* out, std::size_t max) {
    if (pos_ >= end_ && !refill()) return 0;
    std::size_t count = std::min(max, end_ - pos_);
    const char* from = block_.data() + pos_;
    if (const void* found = std::memchr(from, stop, count); found != nullptr)
        count = static_cast<std::size_t>(static_cast<const char*>(found) - from);
    if (count > 0) std::memcpy(out, from, count);
    pos_ += count;
    consumed_ += static_cast<std::int64_t>(count);
    return count;
}

std::int64_t announced_content_length() {
    const char* text = platform::get_environment("CONTENT_LENGTH");
    if (text == nullptr) return 0;
    return std::strtoll(text, nullptr, 10);
}
