// libFuzzer target of the HTML mail sanitiser: any bytes as the HTML of a mail. What comes out
// must be ASCII and, parsed again as a browser parses it, hold nothing the allow-list does not
// let through (no form, field, script, frame, event attribute, foreign link or remote picture).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/html_allow_check.h"
#include "web/html_sanitiser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string out =
        sanitise_html(std::string_view(reinterpret_cast<const char*>(data), size));
    for (char c : out)
        if (static_cast<unsigned char>(c) >= 0x80) std::abort();
    const auto faults = testing_support::allow_list_faults(out);
    if (!faults.empty()) {
        std::fprintf(stderr, "%s\nin: %s\n", faults.front().c_str(), out.c_str());
        std::abort();
    }
    return 0;
}
