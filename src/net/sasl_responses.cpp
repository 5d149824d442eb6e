#include "net/sasl_responses.h"

#include <streambuf>
#include <ostream>

#include "core/base64.h"

namespace net {

namespace {

// An output stream buffer that appends straight to a Secret, so that the encoded credentials
// never rest in a buffer that is not wiped.
class SecretBuffer : public std::streambuf {
public:
    explicit SecretBuffer(Secret& out) : out_(out) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        out_.append(std::string_view(&byte, 1));
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        out_.append(std::string_view(data, static_cast<std::size_t>(count)));
        return count;
    }

private:
    Secret& out_;
};

}  // namespace

Secret base64_line(std::string_view prefix, std::string_view bytes) {
    Secret line;
    line.append(prefix);
    {
        SecretBuffer buffer(line);
        std::ostream out(&buffer);
        Base64Encoder encoder(out, 0);
        encoder.write(bytes.data(), bytes.size());
        // Ends a non-empty encoding with CR LF.
        encoder.finish();
        // The encoder keeps the last group of plain bytes.
        wipe_bytes(encoder.group, sizeof encoder.group);
    }
    if (bytes.empty()) line.append("\r\n");
    return line;
}

Secret plain_command(std::string_view user, std::string_view password) {
    Secret message;
    message.append(std::string_view("\0", 1));
    message.append(user);
    message.append(std::string_view("\0", 1));
    message.append(password);
    return base64_line("AUTH PLAIN ", message.reveal());
}

Secret xoauth2_command(std::string_view user, std::string_view token) {
    Secret message;
    message.append("user=");
    message.append(user);
    message.append("\x01" "auth=Bearer ");
    message.append(token);
    message.append("\x01\x01");
    return base64_line("AUTH XOAUTH2 ", message.reveal());
}

}  // namespace net
