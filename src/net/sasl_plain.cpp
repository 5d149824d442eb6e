#include "net/sasl_plain.h"

#include <ostream>
#include <streambuf>

#include "core/ascii_case.h"
#include "core/base64.h"
#include "net/reply.h"

namespace net {

namespace {

// A stream buffer that appends what is written to a secret, so that no ordinary string ever
// holds the encoded password.
class SecretBuffer : public std::streambuf {
public:
    explicit SecretBuffer(Secret& into) : into_(into) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        into_.append(std::string_view(&byte, 1));
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        into_.append(std::string_view(data, static_cast<std::size_t>(count)));
        return count;
    }

private:
    Secret& into_;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Secret auth_plain_command(std::string_view user, std::string_view password) {
    Secret line;
    line.append("AUTH PLAIN ");
    SecretBuffer buffer(line);
    std::ostream out(&buffer);
    Base64Encoder encoder(out, 0);
    encoder.put('\0');
    encoder.write(user.data(), user.size());
    encoder.put('\0');
    encoder.write(password.data(), password.size());
    encoder.finish();  // ends the line with CR LF
    // The encoder keeps the last group of the password until it is used again.
    for (unsigned char& byte : encoder.group) byte = 0;
    return line;
}

bool offers_sasl_plain(const std::vector<std::string>& capabilities, std::string_view keyword) {
    for (std::string_view line : capabilities) {
        if (!names_capability(line, keyword)) continue;
        line = without_line_end(line);
        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        line.remove_prefix(keyword.size());
        while (!line.empty()) {
            while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
            std::size_t end = 0;
            while (end < line.size() && !is_blank(line[end])) ++end;
            if (equals_ignoring_case(line.substr(0, end), "PLAIN")) return true;
            line.remove_prefix(end);
        }
    }
    return false;
}

}  // namespace net
