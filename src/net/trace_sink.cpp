/*
 * Hands out one shared sink for standard output, built on the first call and kept until exit.
 */
#include "net/trace_sink.h"

#include <iostream>

namespace net {

namespace {

class ConsoleTrace final : public TraceSink {
public:
    void trace_line(std::string_view line) override { std::cout << line << std::endl; }
};

}  // namespace

TraceSink& console_trace() {
    static ConsoleTrace console;
    return console;
}

}  // namespace net
