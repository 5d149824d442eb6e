// TraceSink: where the -v trace of a session goes, one line at a time. The console is the
// sink unless a run names another (the web face's send page shows the trace as page text).
#pragma once

#include <string_view>

namespace net {

class TraceSink {
public:
    virtual ~TraceSink() = default;
    // One line of the trace, given without its line end.
    virtual void trace_line(std::string_view line) = 0;
};

// Standard output: the line, a line feed, and a flush.
TraceSink& console_trace();

}  // namespace net
