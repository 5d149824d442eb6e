// libFuzzer target of what the web face reads back from outside: a decrypted session record
// (bytes a disk gave back) and the Cookie header of a request. A record that parses must be
// exactly the encoding of what it parsed to, so no two texts stand for one session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/session_record.h"
#include "web/web_access.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<SessionRecord> record = decode_session(text))
        if (encode_session(*record) != text) std::abort();
    const std::string_view value = cookie_value(text, "zenmar_session");
    if (!value.empty() && (value.data() < text.data() || value.data() + value.size() > text.data() + size))
        std::abort();
    return 0;
}
