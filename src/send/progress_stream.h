// ProgressStream: a connection that tells a ProgressDisplay how many bytes went out through it
// (the message data of a send); everything else is the connection's own.
#pragma once

#include "core/progress_display.h"
#include "net/byte_stream.h"

class ProgressStream : public net::ByteStream {
public:
    ProgressStream(net::ByteStream& stream, ProgressDisplay& progress)
        : stream_(stream), progress_(progress) {}

    int send_all(std::string_view bytes) override {
        const int result = stream_.send_all(bytes);
        if (result > 0) progress_.advance(static_cast<std::uint64_t>(result));
        return result;
    }
    int receive_some(char* buffer, std::size_t maximum) override {
        return stream_.receive_some(buffer, maximum);
    }
    int wait_readable(int seconds) override { return stream_.wait_readable(seconds); }
    void close() override { stream_.close(); }

private:
    net::ByteStream& stream_;
    ProgressDisplay& progress_;
};
