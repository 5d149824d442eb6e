// BodyInput: the body of a web request as the form readers see it. Bytes come from a stream
// (standard input in the program) in large blocks, never past the length the request announced
// ("CONTENT_LENGTH"), and every byte handed out is counted as consumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

class BodyInput {
public:
    // Bytes asked of the stream at a time.
    static constexpr std::size_t kBlockSize = 64 * 1024;

    // `announced` is the body length the request gave; a negative one counts as 0.
    BodyInput(std::istream& in, std::int64_t announced);
    BodyInput(const BodyInput&) = delete;
    BodyInput& operator=(const BodyInput&) = delete;

    // The announced length, and the bytes handed out so far.
    std::int64_t announced() const { return announced_; }
    std::int64_t consumed() const { return consumed_; }
    // True once the announced length has been handed out: nothing more will be read.
    bool exhausted() const { return consumed_ >= announced_; }

    // The next byte (0..255), counted as consumed. Results: -1 when the announced length is
    // used up or the stream ended early.
    int get() {
        if (pos_ < end_) {
            ++consumed_;
            return static_cast<unsigned char>(block_[pos_++]);
        }
        return get_slow();
    }

    // The next byte without taking it; -1 as for get().
    int peek();

    // Copies buffered bytes into `out` up to `max` of them, stopping before the first `stop`
    // byte, and counts them as consumed. Reads a new block only when none is buffered.
    // Results: the bytes copied; 0 when the next byte is `stop` or nothing is left.
    std::size_t take_until(char stop, char* out, std::size_t max);

private:
    int get_slow();
    bool refill();

    std::istream& in_;
    std::int64_t announced_;
    std::int64_t consumed_ = 0;
    std::int64_t requested_ = 0;       // bytes taken from the stream so far (never above announced_)
    std::vector<char> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The body length a web request announces: "CONTENT_LENGTH" read as a decimal number
// (leading blanks and a sign allowed, digits up to the first other character); 0 when the
// variable is missing or holds no digits.
std::int64_t announced_content_length();
