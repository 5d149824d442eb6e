#include "net/nntp_client.h"

#include <cstring>
#include <string>

namespace {

// What the trace shows in place of the password line.
constexpr const char* kPasswordEcho = "AUTHINFO PASS ****";

char* copy_text(const char* text) {
    if (text == nullptr) return nullptr;
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Overwrites a secret before its memory is given back.
void wipe(char* data, std::size_t length) {
    volatile char* at = data;
    for (std::size_t index = 0; index < length; ++index) at[index] = 0;
}

void free_secret(char*& text) {
    if (text != nullptr) wipe(text, std::strlen(text));
    delete[] text;
    text = nullptr;
}

// One "AUTHINFO" line; carriage returns and line feeds in the value are dropped so that it
// stays one command. The line grows with the value.
void build_authinfo(std::string& line, const char* keyword, const char* value) {
    wipe(line.data(), line.size());
    line.assign("AUTHINFO ");
    line.append(keyword);
    line.push_back(' ');
    for (const char* at = value != nullptr ? value : ""; *at != '\0'; ++at) {
        if (*at != '\r' && *at != '\n') line.push_back(*at);
    }
    line.append("\r\n");
}

}  // namespace

NntpClient::NntpClient(std::int32_t use_mime_value, std::int32_t map_8bit_value)
    : MailClient(use_mime_value, map_8bit_value) {
    news = 1;
}

NntpClient::~NntpClient() {
    free_secret(user);
    free_secret(password);
}

int NntpClient::set_credentials(const char* user_name, const char* user_password) {
    free_secret(user);
    free_secret(password);
    user = copy_text(user_name);
    password = copy_text(user_password);
    return 1;
}

int NntpClient::write_message(const char* from, const char* from_again, const char* to,
                              const char* subject, const char* text, std::int32_t length,
                              std::int32_t html, const char* content_base, const char* cc) {
    if (from == nullptr || *from == '\0' || to == nullptr || *to == '\0') return -1;
    send_command("POST\r\n");
    int result = read_reply();
    if (result < 0) return result;
    return MailClient::write_message(from, from_again, to, subject, text, length, html,
                                     content_base, cc);
}

int NntpClient::write_extra_headers() {
    if (noarchive) send_header("X-no-archive: yes\r\n");
    return MailClient::write_extra_headers();
}

int NntpClient::read_reply() {
    int result = MailClient::read_reply();
    if (result >= 0) return result;
    if (std::strncmp(reply, "480", 3) == 0) return authenticate();
    return result;
}

int NntpClient::authenticate() {
    if (user == nullptr) return -1;  // nothing stored: the server's refusal stands

    std::string line;
    build_authinfo(line, "USER", user);
    send_all(line.data(), static_cast<int>(line.size()));
    if (trace) echo_line(line.c_str());
    int result = MailClient::read_reply();
    if (result <= 0) {
        wipe(line.data(), line.size());
        return result;
    }

    if (std::strncmp(reply, "381", 3) == 0) {
        build_authinfo(line, "PASS", password);
        send_all(line.data(), static_cast<int>(line.size()));
        wipe(line.data(), line.size());
        if (trace) echo_line(kPasswordEcho);
        result = MailClient::read_reply();
        if (result < 0) return result;
    }
    wipe(line.data(), line.size());

    send_all(command, static_cast<int>(std::strlen(command)));
    if (trace) echo_line(command);
    return MailClient::read_reply();
}
