// Connections over IPv6 and IPv4: an IPv6 address as the host, and a host with several
// addresses, tried in turn until one connects (each with the whole connect limit).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/tcp_connection.h"
#include "platform/sockets.h"
#include "support/scripted_server.h"

using namespace testing_support;
using net::TcpConnection;
using platform::SocketAddress;

namespace {

SocketAddress address_of(const char* text) {
    std::vector<SocketAddress> addresses;
    EXPECT_TRUE(TcpConnection::resolve_addresses(text, addresses)) << text;
    return addresses.empty() ? SocketAddress{} : addresses.front();
}

// The first line the server sends on the open connection.
std::string first_line(TcpConnection& connection) {
    std::string line;
    connection.receive_line(line, 100);
    return line;
}

}  // namespace

TEST(DualStack, AnIpv6AddressIsAHostWithOrWithoutBrackets) {
    for (const char* host : {"::1", "[::1]"}) {
        ScriptedServer server({{send("hello\n")}}, "::1", 0);
        TcpConnection connection;
        ASSERT_EQ(connection.connect(host, server.port_text()), 0) << host;
        EXPECT_EQ(first_line(connection), "hello\n") << host;
        EXPECT_TRUE(server.wait()) << server.failure();
    }
}

// The server listens on one family only; the address of the other, tried first, refuses.
TEST(DualStack, AnAddressThatRefusesHandsOverToTheNext) {
    struct Case {
        const char* listening;
        std::vector<const char*> tried;
    };
    const Case cases[] = {
        {"::1", {"127.0.0.1", "::1"}},
        {"127.0.0.1", {"::1", "127.0.0.1"}},
        {"127.0.0.1", {"127.0.0.1", "::1"}},  // the first that connects ends the attempts
    };
    for (const Case& c : cases) {
        ScriptedServer server({{send("hello\n")}}, c.listening, 0);
        std::vector<SocketAddress> addresses;
        for (const char* text : c.tried) addresses.push_back(address_of(text));
        TcpConnection connection;
        ASSERT_EQ(connection.connect_any(addresses, server.port_text()), 0) << c.listening;
        EXPECT_EQ(first_line(connection), "hello\n");
        EXPECT_TRUE(server.wait()) << server.failure();
    }
}

TEST(DualStack, WhenNoAddressConnectsTheLastAttemptIsReported) {
    TcpConnection connection;
    const std::string port = std::to_string(unused_port());
    EXPECT_EQ(connection.connect_any({address_of("::1"), address_of("127.0.0.1")}, port), -10061);
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.connect_any({}, port), -11001);
    EXPECT_EQ(connection.connect_any({address_of("::1")}, "no-such-service"), -11004);
}

// A listener on 127.0.0.1 whose queue of waiting connections is full answers no connection
// attempt: that address times out at the connect limit, and the IPv6 one at the same port,
// tried next, connects.
TEST(DualStack, AnAddressThatTimesOutHandsOverToTheNext) {
    ScriptedServer server({{send("hello\n")}}, "::1", 0);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(listener);
        GTEST_SKIP() << "port " << server.port() << " of 127.0.0.1 is taken";
    }
    ASSERT_EQ(::listen(listener, 0), 0);

    const SocketAddress blocked = address_of("127.0.0.1");
    std::vector<std::unique_ptr<TcpConnection>> queued;
    int result = 0;
    for (int attempt = 0; attempt < 8 && result == 0; ++attempt) {
        queued.push_back(std::make_unique<TcpConnection>());
        queued.back()->set_connect_limit(300);
        result = queued.back()->connect_any({blocked}, server.port_text());
    }
    if (result == 0) {
        ::close(listener);
        GTEST_SKIP() << "this system accepts beyond a full queue";
    }
    ASSERT_EQ(result, -10060);

    TcpConnection connection;
    connection.set_connect_limit(300);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(connection.connect_any({blocked, address_of("::1")}, server.port_text()), 0);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(listener);
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 2.0);
    EXPECT_EQ(first_line(connection), "hello\n");
    EXPECT_TRUE(server.wait()) << server.failure();
}
