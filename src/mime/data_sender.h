// DataSender: collects the bytes of a message's data (header lines, text, multipart body,
// end-of-data line) in one large buffer and hands it to the connection in big sends, so that
// no line or byte costs a system call of its own.
//
// Message text goes through put_text, which dot-stuffs it for SMTP and NNTP: a '.' at the start
// of a line gets one more '.' in front. Whether a byte starts a line is carried from one call to
// the next, so a text may arrive in pieces cut anywhere (a line start may be the first byte of a
// piece). put_plain passes bytes unchanged and only follows the line starts.
//
// After the first failed send nothing more is sent; error() then gives the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace net {
class ByteStream;
}

class DataSender {
public:
    // `capacity`: bytes collected before a send (at least 1).
    DataSender(net::ByteStream& stream, std::size_t capacity);
    DataSender(const DataSender&) = delete;
    DataSender& operator=(const DataSender&) = delete;

    // Appends bytes unchanged (header lines, the end-of-data line, raw data).
    void put_plain(const char* data, std::size_t length);
    void put_plain(std::string_view data) { put_plain(data.data(), data.size()); }

    // Appends message text with dot-stuffing. Returns the number of extra dots inserted.
    std::size_t put_text(const char* data, std::size_t length);
    std::size_t put_text(std::string_view data) { return put_text(data.data(), data.size()); }

    // Sends everything collected with the stream's send_all.
    // Results: 1 sent (or nothing to send), or the negated error of the failed send.
    int flush();

    // 0 while every send succeeded, else the negated error of the first failed one.
    int error() const { return error_; }

    // True when the next byte begins a line (at first, and after each line feed).
    bool at_line_start() const { return line_start_; }

private:
    void append(const char* data, std::size_t length);

    net::ByteStream& stream_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool line_start_ = true;
    int error_ = 0;
};
