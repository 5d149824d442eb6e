// LineSink: where a session delivers the lines of a multi-line reply (a POP3 message), one at a
// time. The session writes each line straight at the sink's write position, so a line costs no
// copy of its own; the sink decides what the lines mean.
#pragma once

#include <cstddef>

namespace net {

class LineSink {
public:
    virtual ~LineSink() = default;
    // Room for a line of up to `maximum` bytes at the write position; the bytes of a line being
    // received there survive a later, larger call (a long line arrives in pieces).
    virtual char* line_slot(std::size_t maximum) = 0;
    // The `count` bytes written at line_slot are one line, its line end included.
    // Results: 1 to go on, 0 after the end line.
    virtual int take_line(std::size_t count) = 0;
};

}  // namespace net
