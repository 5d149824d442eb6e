// libFuzzer target of the EHLO reply reader: any bytes, cut into lines at each line feed, as the
// lines of a reply. Whatever they hold, a mechanism is only ever set with AUTH, a SIZE is never
// longer than its digit limit allows, and feeding the lines one by one gives what the whole
// reply gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/smtp_capabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = input.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? input.size() : end + 1;
        lines.emplace_back(input.substr(at, next - at));
        at = next;
    }
    const net::SmtpCapabilities whole = net::read_capabilities(lines);
    net::SmtpCapabilities fed;
    for (std::size_t i = 1; i < lines.size(); ++i) fed.take_line(lines[i]);

    if ((whole.plain || whole.login || whole.xoauth2) && !whole.auth) std::abort();
    if (whole.size >= 1000000000000000000ULL) std::abort();
    if (whole.starttls != fed.starttls || whole.auth != fed.auth || whole.plain != fed.plain ||
        whole.login != fed.login || whole.xoauth2 != fed.xoauth2 || whole.size != fed.size ||
        whole.pipelining != fed.pipelining || whole.eight_bit_mime != fed.eight_bit_mime)
        std::abort();
    return 0;
}
