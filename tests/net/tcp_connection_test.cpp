// TcpConnection against the scripted loopback server: resolution, connection results, line
// reception from its own buffer, closing, and the counted start-up of the socket library.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/tcp_connection.h"
#include "net_test_helpers.h"
#include "platform/sockets.h"
#include "support/scripted_server.h"

using namespace testing_support;
using net::TcpConnection;
using net_test::network_order;

namespace {

// Connects to the server, failing the test when that does not work.
void connect_to(TcpConnection& connection, const ScriptedServer& server) {
    ASSERT_EQ(connection.connect("127.0.0.1", server.port_text()), 0);
    ASSERT_TRUE(connection.connected());
}

}  // namespace

// The addresses of a host as text, "" when it has none.
static std::string addresses_of(const char* name) {
    std::vector<platform::SocketAddress> addresses;
    const bool found = TcpConnection::resolve_addresses(name, addresses);
    std::string text;
    for (const platform::SocketAddress& address : addresses)
        text += (text.empty() ? "" : " ") + platform::address_text(address);
    EXPECT_EQ(found, !text.empty()) << name;
    return text;
}

TEST(TcpConnectionResolve, HostNames) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"127.1", "127.0.0.1"},              // the classic short form of a dotted address
        {"1example.com", ""},                // a leading digit means an address, and this is none
        {"300.1.1.1", ""},
        {"", ""},
        {"::1", "::1"},
        {"[::1]", "::1"},
        {"2001:db8::25", "2001:db8::25"},    // a leading digit, and still an IPv6 address
        {"[2001:DB8:0:0::25]", "2001:db8::25"},
        {"[::1", ""},
        {"::1]", ""},
        {"[]", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addresses_of(c.name), c.expected) << c.name;
    }
    // A name goes to the system's resolver for both families; here it holds 127.0.0.1 at least.
    EXPECT_NE((" " + addresses_of("localhost") + " ").find(" 127.0.0.1 "), std::string::npos);
}

TEST(TcpConnectionResolve, Services) {
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"25", network_order(25)},
        {"110x", network_order(110)},      // the leading digits only
        {"65561", network_order(25)},      // taken to 16 bits
        {"smtp", network_order(25)},       // looked up as a tcp service
        {"nntp", network_order(119)},
        {"pop3", network_order(110)},
        {"no-such-service", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TcpConnection::resolve_service(c.name), c.expected) << c.name;
    }
}

TEST(TcpConnectionResolve, LocalHostNameIsTheSameEachTime) {
    const std::string first = TcpConnection::local_host_name();
    EXPECT_GT(first.size(), 0u);
    EXPECT_EQ(TcpConnection::local_host_name(), first);
}

TEST(SocketErrors, PosixErrorsBecomeWindowsSocketsNumbers) {
    struct Case {
        int posix;
        int expected;
    };
    const Case cases[] = {
        {EINTR, 10004},     {EAGAIN, 10035},       {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036},
        {ENOTSOCK, 10038},  {EADDRINUSE, 10048},   {ENETUNREACH, 10051}, {ECONNABORTED, 10053},
        {ECONNRESET, 10054}, {ENOTCONN, 10057},    {EPIPE, 10058},       {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::error_from_errno(c.posix), c.expected) << "errno " << c.posix;
    }
}

TEST(SocketLibrary, StartedWithTheFirstConnectionAndCleanedUpAfterTheLast) {
    const int startups_before = platform::startup_count();
    ASSERT_EQ(TcpConnection::live_count(), 0);
    {
        auto* first = new TcpConnection;
        EXPECT_EQ(platform::startup_count(), startups_before + 1);
        {
            TcpConnection second;
            EXPECT_EQ(TcpConnection::live_count(), 2);
            EXPECT_EQ(platform::startup_count(), startups_before + 1);
        }
        EXPECT_EQ(TcpConnection::live_count(), 1);
        EXPECT_EQ(platform::startup_count(), startups_before + 1);
        delete first;
    }
    EXPECT_EQ(TcpConnection::live_count(), 0);
    EXPECT_EQ(platform::startup_count(), startups_before);
}

TEST(TcpConnectionConnect, FailuresAreNegatedErrors) {
    TcpConnection connection;
    EXPECT_EQ(connection.connect("127.0.0.1", std::to_string(unused_port())), -10061);
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.connect("1.2.3.x", "25"), -11001);
    EXPECT_EQ(connection.connect("127.0.0.1", "no-such-service"), -11004);
    EXPECT_FALSE(connection.connected());
    connection.close();
    connection.close();
}

// A listener whose queue of waiting connections is full answers no more connection attempts:
// the connect gives up at its limit with the time-out error instead of waiting as long as the
// system would.
TEST(TcpConnectionConnect, GivesUpAtItsLimitWhenNobodyAnswers) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    std::vector<std::unique_ptr<TcpConnection>> queued;
    int result = 0;
    double took = 0;
    for (int attempt = 0; attempt < 8 && result == 0; ++attempt) {
        queued.push_back(std::make_unique<TcpConnection>());
        queued.back()->set_connect_limit(300);
        const auto start = std::chrono::steady_clock::now();
        result = queued.back()->connect("127.0.0.1", port);
        took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ::close(listener);
    if (result == 0) GTEST_SKIP() << "this system accepts beyond a full queue";
    EXPECT_EQ(result, -10060);
    EXPECT_FALSE(queued.back()->connected());
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 2.0);
}

TEST(TcpConnectionConnect, ClosesOnceAndCanConnectAgain) {
    ScriptedServer server(std::vector<Script>{{send("one\n")}, {send("two\n")}});
    TcpConnection connection;
    for (const char* expected : {"one\n", "two\n"}) {
        connect_to(connection, server);
        std::string line;
        EXPECT_EQ(connection.receive_line(line, 100), 4);
        EXPECT_EQ(line, expected);
        connection.close();
        EXPECT_FALSE(connection.connected());
    }
    connection.close();
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(TcpConnectionWait, NotConnectedReturnsAtOnce) {
    TcpConnection connection;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.wait_readable(5), 0);
    EXPECT_EQ(connection.wait_readable(-1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(TcpConnectionReceiveLine, LongLineComesInPiecesOfTheMaximum) {
    const std::string line = std::string(598, 'x') + "\r\n";  // 600 bytes
    ScriptedServer server({send(line), send("tail"), close_connection()});
    TcpConnection connection;
    connect_to(connection, server);

    char buffer[600];
    ASSERT_EQ(connection.receive_line(buffer, 511), 511);
    EXPECT_EQ(std::string(buffer, 511), line.substr(0, 511));
    ASSERT_EQ(connection.receive_line(buffer, 511), 89);
    EXPECT_EQ(std::string(buffer, 89), line.substr(511));
    EXPECT_EQ(connection.receive_line(buffer, 0), 0);
    // "tail" has no line end: the peer's close makes the call return 0, the bytes stored.
    std::string cut;
    EXPECT_EQ(connection.receive_line(cut, 511), 0);
    EXPECT_EQ(cut, "tail");
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(TcpConnectionReceiveLine, BytesBehindTheLineStayForTheNextReceive) {
    // Both lines arrive in one segment: the second must be reported readable at once and be
    // handed out by the next receives after the first line was taken.
    ScriptedServer server({send("first\nsecond\nrest"), pause(std::chrono::milliseconds(1500))});
    TcpConnection connection;
    connect_to(connection, server);

    char buffer[8192];
    ASSERT_EQ(connection.receive_line(buffer, 511), 6);
    EXPECT_EQ(std::string(buffer, 6), "first\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.wait_readable(1), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    ASSERT_EQ(connection.receive_some(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "sec");
    std::string line;
    ASSERT_EQ(connection.receive_line(line, 511), 4);
    EXPECT_EQ(line, "ond\n");
    ASSERT_EQ(connection.receive_some(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "rest");
    EXPECT_EQ(connection.receive_some(buffer, sizeof buffer), 0);  // closed by the server
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(TcpConnectionReceiveLine, RunsOfBufferedBytesStopAtTheLineEndAndTheMaximum) {
    // One segment holding several lines: each call copies only its own line (or the first
    // `maximum` bytes of it) and leaves the rest buffered, readable at once.
    ScriptedServer server({send("abc\ndefghij\nk\n"), close_connection()});
    TcpConnection connection;
    connect_to(connection, server);

    struct Call {
        std::size_t maximum;
        const char* expected;
    };
    const Call calls[] = {{4, "abc\n"}, {5, "defgh"}, {511, "ij\n"}, {1, "k"}, {511, "\n"}};
    for (const Call& call : calls) {
        char buffer[600];
        std::memset(buffer, '#', sizeof buffer);
        const int expected = static_cast<int>(std::strlen(call.expected));
        EXPECT_EQ(connection.wait_readable(1), 1) << call.expected;
        ASSERT_EQ(connection.receive_line(buffer, call.maximum), expected) << call.expected;
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(expected)), call.expected);
        EXPECT_EQ(buffer[expected], '#') << "a byte written beyond the line: " << call.expected;
    }
    char buffer[4];
    EXPECT_EQ(connection.receive_line(buffer, 0), 0);
    EXPECT_EQ(connection.receive_line(buffer, 4), 0);  // closed by the server
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(TcpConnectionReceiveLine, LineArrivingInSeveralSegmentsIsJoined) {
    // The first segment is larger than the receive buffer, and the line end only comes with a
    // later segment.
    const std::string head(70000, 'x');
    ScriptedServer server({send(head), pause(std::chrono::milliseconds(200)), send("yz\r\n"),
                           send("next\n"), close_connection()});
    TcpConnection connection;
    connect_to(connection, server);

    std::string buffer(100000, '#');
    ASSERT_EQ(connection.receive_line(buffer.data(), 100000), 70004);
    EXPECT_EQ(buffer.substr(0, 70004), head + "yz\r\n");
    EXPECT_EQ(buffer[70004], '#');
    std::string line;
    ASSERT_EQ(connection.receive_line(line, 100000), 5);
    EXPECT_EQ(line, "next\n");
    EXPECT_EQ(connection.receive_line(line, 100000), 0);  // closed by the server
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(TcpConnectionSendAll, LargeBufferArrivesWhole) {
    const std::size_t size = 3 * 1024 * 1024 + 7;
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 26);
    ScriptedServer server({read_bytes(size)});
    TcpConnection connection;
    connect_to(connection, server);
    EXPECT_EQ(connection.send_all(data), static_cast<int>(size));
    EXPECT_EQ(connection.send_all(""), 0);
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), data);
}

TEST(TcpConnectionSendAll, ClosedPeerGivesANegativeErrorNotASignal) {
    ScriptedServer server({close_connection()});
    TcpConnection connection;
    connect_to(connection, server);
    EXPECT_TRUE(server.wait()) << server.failure();
    const std::string chunk(64 * 1024, 'z');
    int result = 0;
    for (int attempt = 0; attempt < 50 && result >= 0; ++attempt) result = connection.send_all(chunk);
    EXPECT_TRUE(result == -10054 || result == -10058) << result;
}

TEST(TcpConnectionUnopened, CallsReportErrors) {
    TcpConnection connection;
    char buffer[4];
    std::string line;
    EXPECT_LT(connection.receive_some(buffer, 4), 0);
    EXPECT_LT(connection.receive_line(buffer, 4), 0);
    EXPECT_LT(connection.receive_line(line, 4), 0);
    EXPECT_LT(connection.send_all("abc"), 0);
}
