// Socket and TcpClient against the scripted loopback server: resolution, connection results,
// line reception in pieces, closing, and the counted start-up of the socket library.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "net/tcp_client.h"
#include "net_test_helpers.h"
#include "platform/sockets.h"
#include "support/scripted_server.h"

using namespace testing_support;
using net_test::ipv4;
using net_test::network_order;

namespace {

// Connects `client` to the server, failing the test when that does not work.
void connect_to(TcpClient& client, const ScriptedServer& server) {
    // A failed ASSERT returns from this helper, not from the test that called it. The port travels
    // as text because connect takes a service name or number.
    ASSERT_GE(client.connect("127.0.0.1", server.port_text().c_str()), 0);
    ASSERT_EQ(client.connected, 1);
}

}  // namespace

TEST(TcpClientResolve, HostNames) {
    // Addresses are compared as 32-bit values made by ipv4(). All bits set is the failure value,
    // which as an address would read 255.255.255.255.
    struct Case {
        const char* name;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"127.0.0.1", ipv4(127, 0, 0, 1)},
        {"10.1.2.3", ipv4(10, 1, 2, 3)},
        {"localhost", ipv4(127, 0, 0, 1)},
        {"1example.com", 0xFFFFFFFFu},  // a leading digit means a dotted address, and this is none
        {"300.1.1.1", 0xFFFFFFFFu},
        {"", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TcpClient::resolve_host(c.name), c.expected) << c.name;
    }
    // A null name gives the same failure value as an empty one.
    EXPECT_EQ(TcpClient::resolve_host(nullptr), 0xFFFFFFFFu);
}

TEST(TcpClientResolve, Services) {
    // The expected port is in network byte order. The type is wider than 16 bits, so -1 for
    // failure cannot be mistaken for a port.
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    // The numeric rows show the conversion: 65561 is 65536 + 25, so 16 bits leave 25, and 110x
    // stops at the x and gives 110.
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
        EXPECT_EQ(TcpClient::resolve_service(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(TcpClient::resolve_service(nullptr), -1);
}

TEST(TcpClientResolve, LocalHostNameIsOneReusedBuffer) {
    const char* first = TcpClient::local_host_name();
    ASSERT_NE(first, nullptr);
    EXPECT_GT(std::string(first).size(), 0u);
    // The text is compared, not the pointers, so this checks that a second call yields the same
    // name.
    EXPECT_EQ(std::string(TcpClient::local_host_name()), std::string(first));
}

TEST(SocketErrors, PosixErrorsBecomeWindowsSocketsNumbers) {
    struct Case {
        int posix;
        int expected;
    };
    // The numbers are positive here. Socket calls hand them back negated, so ECONNREFUSED, 10061
    // in this table, is seen by a caller of connect as -10061.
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

TEST(SocketLibrary, StartedWithTheFirstSocketAndCleanedUpAfterTheLast) {
    const int sockets_before = Socket::live_count();
    const int startups_before = platform::startup_count();
    // The counts are shared by the whole process, so a socket still alive from elsewhere would
    // make the steps below meaningless. Start-ups are compared with the value read before instead
    // of with zero.
    ASSERT_EQ(sockets_before, 0);
    {
        // Held by pointer so that the test decides when it dies: after the second one has come and
        // gone.
        auto* first = new Socket(0, '\n');
        EXPECT_EQ(platform::startup_count(), startups_before + 1);
        {
            // A TcpClient counts as a Socket too, so the live count rises to 2 while the start-up
            // count stays where the first socket put it.
            TcpClient second(0, '\n');
            EXPECT_EQ(Socket::live_count(), 2);
            EXPECT_EQ(platform::startup_count(), startups_before + 1);
        }
        EXPECT_EQ(Socket::live_count(), 1);
        // Destroying one of two sockets must not clean up the library, since the other still needs
        // it.
        EXPECT_EQ(platform::startup_count(), startups_before + 1);
        delete first;
    }
    EXPECT_EQ(Socket::live_count(), 0);
    EXPECT_EQ(platform::startup_count(), startups_before);
}

TEST(TcpClientConnect, RefusedKeepsTheSocketUntilClose) {
    TcpClient client(0, '\n');
    // Nothing listens on this port, so the loopback interface refuses the connection instead of
    // letting it time out.
    const int port = unused_port();
    EXPECT_EQ(client.connect("127.0.0.1", std::to_string(port).c_str()), -10061);
    EXPECT_EQ(client.connected, 0);
    // The failed connect leaves an open handle behind, and the port is already stored. Only
    // close() resets the handle to -1.
    EXPECT_NE(client.handle, -1);
    EXPECT_EQ(client.port, network_order(static_cast<std::uint16_t>(port)));
    EXPECT_EQ(client.host, nullptr);  // only a successful connect stores the names
    EXPECT_EQ(client.close(), 1);
    EXPECT_EQ(client.handle, -1);
}

TEST(TcpClientConnect, UnresolvableNamesFailWithoutConnecting) {
    TcpClient client(0, '\n');
    // The leading digit makes this a dotted address, which the x then spoils, so the host fails.
    // In the next call the host is good and the service fails.
    EXPECT_LT(client.connect("1.2.3.x", "25"), 0);
    EXPECT_LT(client.connect("127.0.0.1", "no-such-service"), 0);
    EXPECT_EQ(client.port, -1);
    EXPECT_EQ(client.connected, 0);
}

TEST(TcpClientConnect, StoresHostAndServiceAndClosesOnce) {
    // The script reads until the client closes, so the server finishes only once close() below has
    // reached it.
    ScriptedServer server({read_to_close()});
    TcpClient client(0, '\n');
    connect_to(client, server);
    EXPECT_STREQ(client.host, "127.0.0.1");
    EXPECT_STREQ(client.service, server.port_text().c_str());
    EXPECT_EQ(client.port, network_order(static_cast<std::uint16_t>(server.port())));
    EXPECT_EQ(client.close(), 1);
    EXPECT_EQ(client.handle, -1);
    EXPECT_EQ(client.connected, 0);
    // Closing again is harmless and reports 1 just as the first time.
    EXPECT_EQ(client.close(), 1);
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(SocketWait, NotConnectedReturnsAtOnce) {
    Socket socket(0, '\n');
    const auto start = std::chrono::steady_clock::now();
    // The five seconds are far above the one-second bound checked at the end, so a call that
    // really waited would fail the test. A negative time must return 0 as well.
    EXPECT_EQ(socket.wait_readable(5, 0), 0);
    EXPECT_EQ(socket.wait_readable_or_error(-1, 0), 0);
    EXPECT_EQ(socket.wait_writable(5, 0), 0);
    EXPECT_EQ(socket.wait_exception(5, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(SocketReceiveLine, LongLineComesInPiecesOfTheMaximum) {
    const std::string line = std::string(598, 'x') + "\r\n";  // 600 bytes
    ScriptedServer server({send(line), send("tail"), close_connection()});
    TcpClient client(0, '\n');
    connect_to(client, server);

    char buffer[600];
    // The maximum cuts the 600-byte line: 511 bytes now, and the remaining 600 - 511 = 89, with
    // the line end, in the next call. The count is the only measure of length, so the strings are
    // built from it.
    ASSERT_EQ(client.receive_line(buffer, 511), 511);
    EXPECT_EQ(std::string(buffer, 511), line.substr(0, 511));
    ASSERT_EQ(client.receive_line(buffer, 511), 89);
    EXPECT_EQ(std::string(buffer, 89), line.substr(511));
    // A maximum of 0 returns 0 although the connection is still open, so 0 alone does not tell
    // that the peer has closed.
    EXPECT_EQ(client.receive_line(buffer, 0), 0);
    // "tail" has no line end: the peer's close makes the call return 0.
    EXPECT_EQ(client.receive_line(buffer, 511), 0);
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(SocketReceiveLine, BytesBehindTheLineStayForTheNextReceive) {
    // Both lines arrive in one segment: the second must be reported readable at once and be
    // handed out by receive and peek after the first line was taken.
    ScriptedServer server({send("first\nsecond\nrest"), pause(std::chrono::milliseconds(1500))});
    TcpClient client(0, '\n');
    connect_to(client, server);

    char buffer[8192];
    ASSERT_EQ(client.receive_line(buffer, 511), 6);
    EXPECT_EQ(std::string(buffer, 6), "first\n");
    const auto start = std::chrono::steady_clock::now();
    // The server stays silent for 1.5 seconds after its one segment, so a wait that looked only at
    // the socket and not at bytes already taken from it would use up its full second and miss the
    // 900 ms bound.
    EXPECT_GT(client.wait_readable(1, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    // Peeking does not consume: the receive_line that follows still returns all 7 bytes of the
    // second line, including these three.
    ASSERT_EQ(client.peek(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "sec");
    ASSERT_EQ(client.receive_line(buffer, 511), 7);
    EXPECT_EQ(std::string(buffer, 7), "second\n");
    // receive returns the 4 bytes at hand and does not wait to fill the 8192-byte buffer.
    ASSERT_EQ(client.receive(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "rest");
    EXPECT_EQ(client.receive(buffer, sizeof buffer), 0);  // closed by the server
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(SocketReceiveLine, RunsOfBufferedBytesStopAtTheTerminatorAndTheMaximum) {
    // One segment holding several lines: each call copies only its own line (or the first
    // `maximum` bytes of it) and leaves the rest buffered, readable at once.
    ScriptedServer server({send("abc\ndefghij\nk\n"), close_connection()});
    TcpClient client(0, '\n');
    connect_to(client, server);

    struct Call {
        int maximum;
        const char* expected;
    };
    // The calls use up the 14 bytes sent: 4 + 5 + 3 + 1 + 1. In the first, maximum and line end
    // coincide; the second cuts defghij after five bytes, and the third picks up its rest. Taking
    // k alone leaves a line end that counts as a line of one byte.
    const Call calls[] = {{4, "abc\n"}, {5, "defgh"}, {511, "ij\n"}, {1, "k"}, {511, "\n"}};
    for (const Call& call : calls) {
        char buffer[600];
        // The filler makes a stray write visible: the byte just behind the copied ones must still
        // be a # afterwards, so no terminating zero is added.
        std::memset(buffer, '#', sizeof buffer);
        const int expected = static_cast<int>(std::strlen(call.expected));
        EXPECT_EQ(client.wait_readable_or_error(1, 0), 1) << call.expected;
        ASSERT_EQ(client.receive_line(buffer, call.maximum), expected) << call.expected;
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(expected)), call.expected);
        EXPECT_EQ(buffer[expected], '#') << "a byte written beyond the line: " << call.expected;
    }
    char buffer[4];
    EXPECT_EQ(client.receive_line(buffer, 0), 0);
    EXPECT_EQ(client.receive_line(buffer, 4), 0);  // closed by the server
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(SocketReceiveLine, LineArrivingInSeveralSegmentsIsJoined) {
    // The first segment is larger than the receive buffer kept below the socket, and the line
    // end only comes with a later segment.
    const std::string head(70000, 'x');
    ScriptedServer server({send(head), pause(std::chrono::milliseconds(200)), send("yz\r\n"),
                           send("next\n"), close_connection()});
    TcpClient client(0, '\n');
    connect_to(client, server);

    std::string buffer(100000, '#');
    // 70000 bytes of the first send plus the 4 of the second make 70004. The call has to go on
    // across the 200 ms gap, since neither the line end nor the maximum has been reached.
    ASSERT_EQ(client.receive_line(buffer.data(), 100000), 70004);
    EXPECT_EQ(buffer.substr(0, 70004), head + "yz\r\n");
    EXPECT_EQ(buffer[70004], '#');
    ASSERT_EQ(client.receive_line(buffer.data(), 100000), 5);
    EXPECT_EQ(buffer.substr(0, 5), "next\n");
    EXPECT_EQ(client.receive_line(buffer.data(), 100000), 0);  // closed by the server
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(SocketSendAll, LargeBufferArrivesWhole) {
    // About 3 MiB, more than socket buffers commonly take at once, so send_all has to carry on
    // after partial writes. The reader must run at the same time.
    const std::size_t size = 3 * 1024 * 1024 + 7;
    std::string data(size, '\0');
    // The pattern repeats every 26 bytes, which does not divide the usual power-of-two block
    // sizes, so a lost or doubled block shifts the letters and shows in the comparison.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 26);
    ScriptedServer server({read_bytes(size)});
    TcpClient client(0, '\n');
    connect_to(client, server);
    EXPECT_EQ(client.send_all(data.data(), static_cast<int>(size)), static_cast<int>(size));
    EXPECT_EQ(client.send_all(data.data(), 0), 0);
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), data);
}

TEST(SocketSendAll, ClosedPeerGivesANegativeErrorNotASignal) {
    ScriptedServer server({close_connection()});
    TcpClient client(0, '\n');
    connect_to(client, server);
    // Waiting first makes sure the server's script has ended before anything is sent.
    EXPECT_TRUE(server.wait()) << server.failure();
    const std::string chunk(64 * 1024, 'z');
    int result = 0;
    // The first sends can still succeed, because the system accepts bytes before the peer's reset
    // comes back. The loop repeats until an error shows, at most 50 times 64 KiB.
    for (int attempt = 0; attempt < 50 && result >= 0; ++attempt) {
        result = client.send_all(chunk.data(), static_cast<int>(chunk.size()));
    }
    // Which error appears depends on timing: a reset connection gives 10054, a write after that
    // gives EPIPE, mapped to 10058. Reaching this line also shows that no SIGPIPE ended the
    // process.
    EXPECT_TRUE(result == -10054 || result == -10058) << result;
}

TEST(SocketUnopened, CallsReportErrors) {
    // No connect is made, so there is no connection for the calls to use. Each must return a
    // negative error instead of 0, which elsewhere means a closed peer. close() alone still
    // reports 1.
    Socket socket(0, '\n');
    char buffer[4];
    EXPECT_LT(socket.receive(buffer, 4), 0);
    EXPECT_LT(socket.receive_line(buffer, 4), 0);
    EXPECT_LT(socket.send_all("abc", 3), 0);
    EXPECT_EQ(socket.close(), 1);
}
