// Runs that name an IPv6 server, and the time-limit options, as a user starts them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/tcp_connection.h"
#include "support/run_program.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"

using namespace testing_support;

namespace {

// Built with the host name function of the program's own network code, so the expected greeting
// fits whatever machine runs the test.
const std::string kHelo = "HELO " + net::TcpConnection::local_host_name() + "\r\n";

// The greeting, then the replies to USER, PASS, STAT and QUIT; "0 0" says no messages and no
// bytes.
Script pop3_empty_mailbox() {
    return {send("+OK hi\r\n"), answer("+OK\r\n"), answer("+OK\r\n"), answer("+OK 0 0\r\n"),
            answer("+OK bye\r\n")};
}

TEST(AddressProgram, AnIpv6ServerIsReachedWithOrWithoutBrackets) {
    for (const std::string host : {"::1", "[::1]"}) {
        // The dialogue covers one whole message: read_data takes the text up to its closing dot,
        // and the reply after it is a send because no further command line precedes it. Both forms
        // of the host must lead to this same dialogue on "::1".
        ScriptedServer smtp({{send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 ok\r\n"),
                              answer("250 ok\r\n"), answer("354 go ahead\r\n"), read_data(),
                              send("250 queued\r\n"), answer("221 bye\r\n")}},
                            "::1", 0);
        const ProgramResult sent = run_zenmar({"-host:" + host, "-port:" + smtp.port_text(),
                                               "-from:a@b.c", "-to:d@e.f", "-msg:Hello"});
        EXPECT_EQ(sent.exit_code, 0) << host << "\n" << sent.out;
        EXPECT_TRUE(sent.out.starts_with("Sent 5 bytes to 'd@e.f' ")) << sent.out;
        EXPECT_TRUE(smtp.wait()) << smtp.failure();
        EXPECT_TRUE(smtp.received().starts_with(kHelo + "MAIL FROM: <a@b.c>\r\n"));

        ScriptedServer pop3({pop3_empty_mailbox()}, "::1", 0);
        const ProgramResult read = run_zenmar(
            {"-host:" + host, "-port:" + pop3.port_text(), "-user:ann", "-pass:secret"});
        EXPECT_EQ(read.exit_code, 0) << host;
        EXPECT_EQ(read.out, "There are: NO messages waiting\n") << host;
        EXPECT_TRUE(pop3.wait()) << pop3.failure();
        EXPECT_EQ(pop3.received(), "USER ann\r\nPASS secret\r\nSTAT\r\nQUIT\r\n");
    }
}

TEST(AddressProgram, FailuresNameTheHostAsItWasGiven) {
    // Nothing listens on this port, so the bracketed address is refused. The two runs differ by
    // the closing bracket alone, yet must end with different error numbers, which shows that
    // "[::1" is looked up as a name.
    const std::string port = std::to_string(unused_port());
    const ProgramResult refused = run_zenmar({"-host:[::1]", "-port:" + port, "-user:ann",
                                              "-pass:secret"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "Could not connect to: [::1], error= -10061\n");
    // Not an address, and no name either.
    const ProgramResult unknown = run_zenmar({"-host:[::1", "-port:" + port, "-user:ann",
                                              "-pass:secret"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.out, "Could not connect to: [::1, error= -11001\n");
}

TEST(AddressProgram, TlsToAnIpv6AddressChecksTheCertificateForThatAddress) {
    // The TLS handshake comes before the greeting. This dialogue has one exchange more than
    // pop3_empty_mailbox: a list ended by a dot line, answered before the login.
    ScriptedServer server({{start_tls(test_certificate("ipv6")), send("+OK hi\r\n"),
                            answer("+OK\r\nUSER\r\n.\r\n"), answer("+OK\r\n"),
                            answer("+OK\r\n"), answer("+OK 0 0\r\n"), answer("+OK bye\r\n")}},
                          "::1", 0);
    const ProgramResult run =
        run_zenmar({"-host:[::1]", "-port:" + server.port_text(), "-user:ann", "-pass:secret",
                    "-tls", "-cafile:" + test_authority_file()});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(run.out, "There are: NO messages waiting\n");
    EXPECT_TRUE(server.wait()) << server.failure();
    // The TLS server name extension carries host names and not address literals, so none may be
    // sent here, even though the certificate is still checked against the address.
    EXPECT_EQ(server.tls_server_name(), "");
}

// A silent server: -replytimeout: cuts the wait for the greeting short of the usual 299
// seconds; -connecttimeout: and -timeout: leave that wait alone.
TEST(AddressProgram, ReplyTimeoutBoundsTheWaitForASilentServer) {
    // The pause outlasts both limits. A run of at least 1.5 seconds shows that the 1 second for
    // connecting did not end the wait, and one below 4.5 shows that the run gave up by itself
    // before the server's 5 seconds were over.
    ScriptedServer server({pause(std::chrono::milliseconds(5000))});
    const ProgramResult run = run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(),
                                          "-user:ann", "-pass:secret", "-replytimeout:2",
                                          "-connecttimeout:1"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_GE(run.seconds, 1.5);
    EXPECT_LT(run.seconds, 4.5);
    server.wait();
}

}  // namespace
