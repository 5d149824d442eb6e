/*
 * Turns a session record into length-prefixed text and back, and decides when a record has been
 * idle too long. As every field states its length, a password may hold ':' or a line feed without
 * escaping. The decoder cuts one field after another off the front in the encoder's order, so a
 * new or moved field must change in both functions.
 */
#include "web/session_record.h"

#include <charconv>
#include <string>

namespace {

constexpr std::string_view kMagic = "zenmar-session 1\n";
constexpr std::size_t kMaxField = 4096;

void append_field(std::string& out, std::string_view value) {
    out += std::to_string(value.size());
    out += ':';
    out += value;
    out += '\n';
}

// Whether `digits` is a number as std::to_string writes it: no leading zero, no "-0".
bool canonical_number(std::string_view digits) {
    // Takes "0", "12" and "-5"; refuses "007" and "-0", which from_chars would accept, so that a
    // number has one spelling only.
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || negative))) return false;
    return true;
}

// Takes one field off the front of `text`.
std::optional<std::string> take_field(std::string_view& text) {
    std::size_t length = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, length);
    if (error != std::errc() || stop == begin || stop == end || *stop != ':') return std::nullopt;
    if (!canonical_number(text.substr(0, static_cast<std::size_t>(stop - begin))))
        return std::nullopt;
    // Tested before the sum below, so that length + 1 cannot wrap around.
    if (length > kMaxField) return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(stop - begin) + 1;
    // For "3:abc\n" start is 2: the 4 bytes left hold the value and its line feed at index 5, and
    // 6 bytes are then removed.
    if (text.size() - start < length + 1 || text[start + length] != '\n') return std::nullopt;
    std::string value(text.substr(start, length));
    text.remove_prefix(start + length + 1);
    return value;
}

void wipe(std::string& secret) {
    // Through a volatile pointer, since plain writes to a string about to be destroyed may be
    // dropped as having no effect.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
}

}  // namespace

SessionRecord::~SessionRecord() { wipe(password); }

std::string encode_session(const SessionRecord& record) {
    std::string out(kMagic);
    append_field(out, record.user);
    append_field(out, record.password);
    append_field(out, record.host);
    append_field(out, record.token);
    append_field(out, std::to_string(record.last_used));
    return out;
}

std::optional<SessionRecord> decode_session(std::string_view text) {
    if (text.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    text.remove_prefix(kMagic.size());
    SessionRecord record;
    std::string* const fields[] = {&record.user, &record.password, &record.host, &record.token};
    for (std::string* field : fields) {
        std::optional<std::string> value = take_field(text);
        if (!value) return std::nullopt;
        *field = std::move(*value);
    }
    std::optional<std::string> last = take_field(text);
    // Bytes after the fifth field make the whole text invalid.
    if (!last || !text.empty()) return std::nullopt;
    const char* end = last->data() + last->size();
    const auto [stop, error] = std::from_chars(last->data(), end, record.last_used);
    if (error != std::errc() || stop != end || !canonical_number(*last)) return std::nullopt;
    return record;
}

bool session_expired(std::int64_t last_used, std::int64_t now, std::int64_t idle_seconds) {
    // With 600 idle seconds, a record unused for 599 is still good and one unused for 600 has
    // expired.
    return last_used > now || now - last_used >= idle_seconds;
}
