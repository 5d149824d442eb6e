#include "mime/data_sender.h"

#include <cstring>

#include "net/byte_stream.h"

namespace {

// A send is made of at most this many bytes, so its length fits send_all's int.
constexpr std::size_t kMaxCapacity = 1u << 24;

}  // namespace

DataSender::DataSender(net::ByteStream& stream, std::size_t capacity)
    : stream_(stream),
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

std::size_t DataSender::put_text(const char* data, std::size_t length) {
    std::size_t dots = 0;
    if (data == nullptr || length == 0) return dots;
    // Only a '.' that starts a line needs work, so the scan goes from dot to dot: encoded
    // attachment data holds none at all and passes in one piece.
    const char* const end = data + length;
    const char* run = data;  // the bytes from here on are not appended yet
    const char* at = data;
    while (at < end) {
        const void* found = std::memchr(at, '.', static_cast<std::size_t>(end - at));
        if (found == nullptr) break;
        const char* dot = static_cast<const char*>(found);
        const bool starts_line = dot == data ? line_start_ : dot[-1] == '\n';
        if (starts_line) {
            append(run, static_cast<std::size_t>(dot - run));
            append(".", 1);
            ++dots;
            run = dot;  // the dot itself goes out with the next run
        }
        at = dot + 1;
    }
    append(run, static_cast<std::size_t>(end - run));
    line_start_ = end[-1] == '\n';
    return dots;
}

int DataSender::flush() {
    if (used_ == 0) return error_ == 0 ? 1 : error_;
    if (error_ == 0) {
        int result = stream_.send_all(std::string_view(buffer_.data(), used_));
        if (result < 0) error_ = result;
    }
    used_ = 0;
    return error_ == 0 ? 1 : error_;
}
