/*
 * Passes each output line to the console trace through one object shared process-wide.
 */
#include "send/send_output.h"

namespace {

class ConsoleOutput final : public SendOutput {
public:
    void line(std::string_view text) override { net::console_trace().trace_line(text); }
};

}  // namespace

SendOutput& console_output() {
    static ConsoleOutput console;
    return console;
}
