/*
 * Gathers message data in a fixed buffer and sends it over the socket in larger pieces. put_plain
 * and put_text both go through append, which flushes only when it needs room, so the last bytes
 * wait for a flush(). They share line_start_, which lets put_text double a leading dot correctly
 * across calls.
 */
#include "compose/data_sender.h"

#include <cstring>

#include "net/socket.h"

namespace {

// A send is made of at most this many bytes, so its length fits send_all's int.
constexpr std::size_t kMaxCapacity = 1u << 24;

}  // namespace

// At least 1 byte, or append would find no room even after a flush and loop forever.
DataSender::DataSender(Socket& socket, std::size_t capacity)
    : socket_(socket),
      buffer_(capacity < 1 ? 1 : (capacity > kMaxCapacity ? kMaxCapacity : capacity)) {}

void DataSender::append(const char* data, std::size_t length) {
    while (length > 0) {
        if (used_ == buffer_.size()) flush();
        std::size_t room = buffer_.size() - used_;
        std::size_t take = length < room ? length : room;
        std::memcpy(buffer_.data() + used_, data, take);
        used_ += take;
        data += take;
        length -= take;
    }
}

void DataSender::put_plain(const char* data, std::size_t length) {
    if (data == nullptr || length == 0) return;
    append(data, length);
    line_start_ = data[length - 1] == '\n';
}

// "a\n.b" goes out as "a\n..b" and returns 1. After a call ending in "a", a next call starting
// with "." adds no dot.
std::size_t DataSender::put_text(const char* data, std::size_t length) {
    std::size_t dots = 0;
    if (data == nullptr) return dots;
    while (length > 0) {
        if (line_start_ && *data == '.') {
            append(".", 1);
            ++dots;
        }
        const void* found = std::memchr(data, '\n', length);
        std::size_t run = found != nullptr
                              ? static_cast<std::size_t>(static_cast<const char*>(found) - data) + 1
                              : length;
        append(data, run);
        line_start_ = found != nullptr;
        data += run;
        length -= run;
    }
    return dots;
}

// The first error sticks: later data is dropped unsent, yet used_ returns to 0 so that append can
// go on.
int DataSender::flush() {
    if (used_ == 0) return error_ == 0 ? 1 : error_;
    if (error_ == 0) {
        int result = socket_.send_all(buffer_.data(), static_cast<int>(used_));
        if (result < 0) error_ = result;
    }
    used_ = 0;
    return error_ == 0 ? 1 : error_;
}
