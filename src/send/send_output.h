// SendOutput: where the sender face writes its lines: the report of each message, the failures,
// the -v lines of the run and the sessions' trace. The run decides what is said; the output
// decides how it looks: console text, or page text on the web face's send page
// (web/send_face.cpp).
#pragma once

#include <string_view>

#include "net/trace_sink.h"

class SendOutput : public net::TraceSink {
public:
    // One whole line, given without its line end.
    virtual void line(std::string_view text) = 0;
    void trace_line(std::string_view text) override { line(text); }
};

// Standard output, each line as it is, followed by a line feed and a flush.
SendOutput& console_output();
