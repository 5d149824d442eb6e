// A connection for the message writer's tests: it keeps every byte sent, and runs `on_send`
// (when set) before it takes each send.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "net/byte_stream.h"

namespace mime_test {

class CollectedStream : public net::ByteStream {
public:
    int send_all(std::string_view data) override {
        if (on_send) on_send();
        bytes.append(data);
        return static_cast<int>(data.size());
    }
    int receive_some(char*, std::size_t) override { return 0; }
    int wait_readable(int) override { return 0; }
    void close() override {}

    std::string bytes;
    std::function<void()> on_send;
};

}  // namespace mime_test
