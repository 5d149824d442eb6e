#include "mailbox/pop3_client.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>

#include "mailbox/mime_line_decoder.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads the words and numbers of a reply line from left to right.
class ReplyCursor {
public:
    explicit ReplyCursor(const char* text) : at_(text) {}

    // Blanks, then one word of at least one character. Results: false when none is left.
    bool skip_word() {
        skip_blanks();
        if (*at_ == '\0') return false;
        while (*at_ != '\0' && !is_blank(*at_)) ++at_;
        return true;
    }

    // Blanks, then a decimal number with an optional sign; values beyond the range of
    // long long stop at its limits. Results: false when no digit is there.
    bool read_number(long long& value) {
        skip_blanks();
        bool negative = false;
        if (*at_ == '+' || *at_ == '-') negative = *at_++ == '-';
        if (*at_ < '0' || *at_ > '9') return false;
        long long number = 0;
        for (; *at_ >= '0' && *at_ <= '9'; ++at_) {
            int digit = *at_ - '0';
            number = number > (LLONG_MAX - digit) / 10 ? LLONG_MAX : number * 10 + digit;
        }
        value = negative ? -number : number;
        return true;
    }

private:
    void skip_blanks() {
        while (*at_ != '\0' && is_blank(*at_)) ++at_;
    }
    const char* at_;
};

// "+OK count size": the count, 0 when absent or below 0, at most INT32_MAX.
std::int32_t status_count(const char* reply) {
    ReplyCursor cursor(reply);
    long long count = 0;
    if (!cursor.skip_word() || !cursor.read_number(count) || count < 0) return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

// "+OK number size": the size, 0 when absent or below 0.
std::size_t listed_size(const char* reply) {
    ReplyCursor cursor(reply);
    long long number = 0;
    long long size = 0;
    if (!cursor.skip_word() || !cursor.read_number(number) || !cursor.read_number(size)) return 0;
    return size < 0 ? 0 : static_cast<std::size_t>(size);
}

// A command argument that can go on the wire: present, without a line break.
bool sendable(const char* argument) {
    return argument != nullptr && std::strpbrk(argument, "\r\n") == nullptr;
}

}  // namespace

Pop3Client::Pop3Client() : TcpClient(0, '\n') {}

Pop3Client::~Pop3Client() = default;

int Pop3Client::connect(const char* host_name, const char* service_name) {
    int result = TcpClient::connect(host_name, service_name);
    if (result < 0) return result;
    return read_reply();
}

bool Pop3Client::wait_for_data() {
    for (std::int32_t i = 0; i < reply_waits; ++i) {
        if (wait_readable_or_error(1, 0) != 0) return connected != 0;
    }
    return false;
}

int Pop3Client::read_reply() {
    if (connected == 0 || !wait_for_data()) return -1;
    int count = receive_line(reply, kReplyLineMax);
    if (count < 0) return count;
    reply[count] = '\0';
    if (trace && count > 0) echo(reply, static_cast<std::size_t>(count));
    return reply[0] == '+' ? 1 : 0;
}

void Pop3Client::echo(const char* data, std::size_t length) {
    if (length > 0 && data[length - 1] == '\n') --length;
    if (length > 0 && data[length - 1] == '\r') --length;
    std::cout.write(data, static_cast<std::streamsize>(length));
    std::cout << std::endl;
}

int Pop3Client::send_command(const std::string& line, std::size_t shown) {
    command = line;
    if (command.size() > static_cast<std::size_t>(INT_MAX)) return -1;
    send_all(command.data(), static_cast<int>(command.size()));
    if (trace) echo(command.data(), std::min(shown, command.size()));
    return read_reply();
}

int Pop3Client::login(const char* user, const char* password) {
    if (!sendable(user) || !sendable(password)) return -1;
    int result = send_command(std::string("USER ") + user + "\r\n");
    if (result <= 0) return result;
    return send_command(std::string("PASS ") + password + "\r\n", 4);
}

int Pop3Client::status() {
    int result = send_command("STAT\r\n");
    if (result <= 0) return result;
    message_count = status_count(reply);
    return message_count;
}

int Pop3Client::remove(int number) {
    return send_command("DELE " + std::to_string(number) + "\r\n");
}

int Pop3Client::quit() { return send_command("QUIT\r\n"); }

void Pop3Client::quit_and_close() {
    quit();
    Socket::close();
}

int Pop3Client::retrieve(int number) {
    message.clear();
    int result = send_command("LIST " + std::to_string(number) + "\r\n");
    if (result <= 0) return result;
    std::size_t size = listed_size(reply);
    std::string fetch = brief ? "TOP " + std::to_string(number) + " 1\r\n"
                              : "RETR " + std::to_string(number) + "\r\n";
    result = send_command(fetch);
    if (result <= 0) return result;

    MimeLineDecoder decoder(message, size, DecodeSwitches{raw, extract, html, brief});
    for (;;) {
        // One line, joined from pieces when it is longer than a piece. A connection that
        // closes, fails or stays silent ends the message where it is.
        std::size_t got = 0;
        char* slot = nullptr;
        int count = 0;
        do {
            if (!wait_for_data()) break;
            slot = decoder.line_slot(got + kMessageLineChunk);
            count = receive_line(slot + got, kMessageLineChunk);
            if (count <= 0) break;
            got += static_cast<std::size_t>(count);
        } while (slot[got - 1] != '\n');
        if (count <= 0 || decoder.take_line(got) == 0) break;
    }
    decoder.finish();
    return 1;
}
