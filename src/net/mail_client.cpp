#include "net/mail_client.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "platform/files.h"

namespace {

// Initial size of the command buffer, and the transfer chunk size until set_buffer_size.
constexpr std::int32_t kDefaultBufferSize = 512;
// Buffer size used when set_buffer_size is given 0 or less (as the -bufsiz: option does).
constexpr std::int32_t kSmallBufferSize = 64;
// Longest reply line taken at once; a longer line comes back in pieces of this size.
constexpr int kReplyLineMax = 511;
// One-second waits for a reply before the server counts as silent.
constexpr int kReplyWaitSteps = 299;

char* copy_text(const char* text) {
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

bool is_continuation(const char* line) { return std::strlen(line) >= 4 && line[3] == '-'; }

}  // namespace

MailClient::MailClient(std::int32_t use_mime_value, std::int32_t map_8bit_value)
    : TcpClient(0, '\n'), use_mime(use_mime_value), map_8bit(map_8bit_value) {
    buffer_size = kDefaultBufferSize;
    command = new char[static_cast<std::size_t>(buffer_size)];
    command[0] = '\0';
    command_capacity_ = static_cast<std::size_t>(buffer_size);
}

MailClient::~MailClient() {
    clear_attachments();
    delete[] command;
    command = nullptr;
    command_capacity_ = 0;
}

int MailClient::connect(const char* host_name, const char* service_name) {
    int result = TcpClient::connect(host_name, service_name);
    if (result < 0) return result;
    return read_reply();
}

int MailClient::write_extra_headers() { return send_header("X-Mailer: ZENMAR\r\n"); }

int MailClient::read_reply_line() {
    int ready = 0;
    for (int step = 0; step < kReplyWaitSteps && ready == 0; ++step) {
        ready = wait_readable_or_error(1, 0);
    }
    if (ready == 0) return -1;
    if (connected == 0) return -1;

    int length = receive_line(reply, kReplyLineMax);
    if (length <= 0) return length;
    reply[length] = '\0';
    if (trace) echo_line(reply);
    if (static_cast<signed char>(reply[0]) > '3') return -1;
    return 1;
}

int MailClient::read_reply() {
    int result = read_reply_line();
    if (result <= 0 || in_continuation_) return result;

    in_continuation_ = true;
    while (is_continuation(reply)) {
        result = read_reply();  // through the virtual slot, one line per call
        if (result <= 0) break;
    }
    in_continuation_ = false;
    return result <= 0 ? result : 1;
}

void MailClient::set_buffer_size(std::int32_t size) {
    if (size <= 0) size = kSmallBufferSize;
    delete[] command;
    buffer_size = size;
    command = new char[static_cast<std::size_t>(size)];
    command[0] = '\0';
    command_capacity_ = static_cast<std::size_t>(size);
}

void MailClient::add_attachment(const char* name) {
    if (name == nullptr) return;
    platform::FileStatus status;
    if (platform::file_status(name, status) != 1) return;
    attachments.push_back(copy_text(name));
}

void MailClient::clear_attachments() {
    char* name = nullptr;
    while (attachments.pop_front(name)) delete[] name;
}

int MailClient::quit() {
    send_command("QUIT\r\n");
    return read_reply();
}

int MailClient::close() {
    quit();
    clear_attachments();
    return TcpClient::close();
}

void MailClient::ensure_command_capacity(std::size_t size) {
    std::size_t minimum = buffer_size > 0 ? static_cast<std::size_t>(buffer_size) : 1;
    if (size < minimum) size = minimum;
    if (command != nullptr && command_capacity_ >= size) return;
    char* grown = new char[size];
    if (command != nullptr && command_capacity_ > 0) {
        std::memcpy(grown, command, command_capacity_);
    } else {
        grown[0] = '\0';
    }
    delete[] command;
    command = grown;
    command_capacity_ = size;
}

int MailClient::vformat_command(const char* format, std::va_list arguments) {
    ensure_command_capacity(0);
    std::va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(command, command_capacity_, format, arguments);
    if (length >= 0 && static_cast<std::size_t>(length) >= command_capacity_) {
        ensure_command_capacity(static_cast<std::size_t>(length) + 1);
        length = std::vsnprintf(command, command_capacity_, format, again);
    }
    va_end(again);
    if (length < 0) command[0] = '\0';
    return length < 0 ? -1 : length;
}

int MailClient::format_command(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    int length = vformat_command(format, arguments);
    va_end(arguments);
    return length;
}

int MailClient::send_command(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    int length = vformat_command(format, arguments);
    va_end(arguments);
    if (length < 0) return -1;
    int result = send_all(command, length);
    if (trace) echo_line(command);
    return result;
}

int MailClient::send_header(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    int length = vformat_command(format, arguments);
    va_end(arguments);
    if (length < 0) return -1;
    return send_all(command, length);
}

void MailClient::echo_line(const char* text) {
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::cout << line << '\n' << std::flush;
}
