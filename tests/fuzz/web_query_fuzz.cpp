// libFuzzer target of a web request's own text: any bytes as the query (separated, then
// scanned) and as a URL-encoded form body. Every option the scanner returns begins with '-' and
// no option holds more bytes than the query (an option without a value takes the next item as
// its value, so options may overlap); the form reader stops at its field limit and
// never gives more bytes than the body held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "web/body_input.h"
#include "web/encoded_form.h"
#include "web/query_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string query = "-cgi:" + std::string(reinterpret_cast<const char*>(data), size);
    separate_query(query);
    for (const QueryOption& option : scan_query(query)) {
        if (option.name.empty() || option.name[0] != '-') std::abort();
        if (option.name.size() + option.value.size() > query.size()) std::abort();
        (void)word_copy(option.value);
        (void)quoted_copy(option.value);
        (void)list_copy(option.value);
    }

    const std::size_t limit = size == 0 ? 1 : 1 + data[0] % 16;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BodyInput body(in, static_cast<long>(size));
    const EncodedFields form = read_encoded_fields(body, limit);
    std::size_t bytes = 0;
    for (const std::string& field : form.fields) bytes += field.size();
    if (form.fields.size() > limit + 1 || bytes > size) std::abort();
    return 0;
}
