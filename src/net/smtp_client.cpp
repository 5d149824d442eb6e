#include "net/smtp_client.h"

#include <cstring>
#include <string>

namespace {

// Sends "RCPT TO" for each comma-separated element of `list`.
// Results: 1, or the first negative reply result.
int send_recipients(MailClient& client, const char* list) {
    std::string element;  // grows with the element: no address is ever cut
    const char* start = list;
    for (;;) {
        const char* comma = std::strchr(start, ',');
        std::size_t length = comma != nullptr ? static_cast<std::size_t>(comma - start)
                                              : std::strlen(start);
        element.assign(start, length);
        client.send_command("RCPT TO: <%s>\r\n", envelope_address(element.c_str()));
        int result = client.read_reply();
        if (result < 0) return result;
        if (comma == nullptr) return 1;
        start = comma + 1;
    }
}

}  // namespace

const char* envelope_address(const char* element) {
    static std::string address;
    address.clear();
    if (element == nullptr) return address.c_str();

    const char* begin = element;
    const char* end = element + std::strlen(element);
    if (const char* open = std::strchr(element, '<'); open != nullptr) {
        begin = open + 1;
        const char* close = std::strchr(begin, '>');
        if (close != nullptr) end = close;
    } else if (const char* paren = std::strchr(element, '('); paren != nullptr) {
        end = paren;
    }
    for (const char* at = begin; at < end; ++at) {
        if (*at != '\r' && *at != '\n') address.push_back(*at);
    }
    return address.c_str();
}

SmtpClient::SmtpClient(std::int32_t use_mime_value, std::int32_t map_8bit_value)
    : MailClient(use_mime_value, map_8bit_value) {
    news = 0;
}

int SmtpClient::connect(const char* host_name, const char* service_name) {
    int result = MailClient::connect(host_name, service_name);
    if (result < 0) return result;
    send_command("HELO %s\r\n", local_host_name());
    return read_reply();
}

int SmtpClient::write_message(const char* from, const char* from_again, const char* to,
                              const char* subject, const char* text, std::int32_t length,
                              std::int32_t html, const char* content_base, const char* cc) {
    if (from == nullptr || *from == '\0' || to == nullptr || *to == '\0') return -1;

    send_command("MAIL FROM: <%s>\r\n", envelope_address(from));
    int result = read_reply();
    if (result < 0) return result;

    result = send_recipients(*this, to);
    if (result < 0) return result;
    if (cc != nullptr) {
        result = send_recipients(*this, cc);
        if (result < 0) return result;
    }

    send_command("DATA\r\n");
    result = read_reply();
    if (result < 0) return result;

    return MailClient::write_message(from, from_again, to, subject, text, length, html,
                                     content_base, cc);
}
