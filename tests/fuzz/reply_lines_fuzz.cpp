// libFuzzer target of the shape checks of server reply lines: any bytes as a line. A coded line
// starts with three digits, a POP3 line with "+OK" or "-ERR"; a continued reply is a coded line;
// the line end is only ever removed from the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const bool coded = net::is_coded_line(line);
    if (coded && (size < 3 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9' ||
                  line[2] < '0' || line[2] > '9'))
        std::abort();
    if (net::continues_reply(line) && !coded) std::abort();
    if (net::is_pop3_line(line) && !line.starts_with("+OK") && !line.starts_with("-ERR")) std::abort();
    const std::string_view text = net::without_line_end(line);
    if (text != line.substr(0, text.size())) std::abort();
    if (text.find_first_of("\r\n", text.empty() ? 0 : text.size() - 1) != std::string_view::npos &&
        !text.empty() && (text.back() == '\r' || text.back() == '\n'))
        std::abort();
    return 0;
}
