// Runs over TLS as a user starts them: sending, reading and posting through each way in, and
// every refusal, which must end the run with its line and exit code 1 before any login, address
// or message byte reaches the server.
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

// Taken from the same function library that the program is built on, so the expected greeting fits
// the machine the test runs on. It must stay above kEhlo, which is built from it when the program
// starts.
const std::string kHost = net::TcpConnection::local_host_name();
const std::string kEhlo = "EHLO " + kHost + "\r\n";

ProgramResult run_against(const ScriptedServer& server, std::vector<std::string> args) {
    args.insert(args.begin(), {"-host:127.0.0.1", "-port:" + server.port_text()});
    return run_zenmar(args);
}

// The base arguments of the three kinds of run: sending mail, reading a mailbox and posting news.
// The tests add only the TLS options and what else they need. The reader and news sets carry a
// login, so a run that logs in too early would show it in the bytes received.
const std::vector<std::string> kMail{"-from:a@b.c", "-to:d@e.f", "-msg:hello"};
const std::vector<std::string> kPop3{"-user:ann", "-pass:secret"};
const std::vector<std::string> kNews{"-news", "-from:a@b.c", "-to:alt.test", "-msg:x",
                                     "-user:ann", "-pass:secret"};

// Joins two lists into a new one. Both parameters are copies, so the shared constants above stay
// unchanged from test to test. It serves argument lists as well as server scripts, whose element
// is Step.
template <class T>
std::vector<T> with(std::vector<T> items, std::vector<T> more) {
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// One run that must end before TLS stands: what the server does, how the program is started, and
// the exact output and bytes expected. A new row needs `received` spelled out in full, because it
// is compared for equality and not searched.
struct Refusal {
    const char* name;
    Script server;
    std::vector<std::string> args;  // after -host: and -port:
    std::string reason;             // of "Could not start TLS with 127.0.0.1: REASON"
    bool reader;                    // the reader's failure line follows, else the sender's
    std::string received;           // every byte the server took in the clear or decrypted
};

std::vector<Refusal> refusals() {
    // Rows with this option trust the test authority, so their refusal comes from the one thing
    // wrong in that row. The row without it shows that the same server certificate is refused when
    // only the system's trust store counts.
    const std::string ca = "-cafile:" + test_authority_file();
    // The clear-text part of a STARTTLS exchange that goes well up to the go-ahead; a row adds the
    // handshake that fails.
    const Script offers_smtp{send("220 ready\r\n"), answer("250-mail\r\n250 STARTTLS\r\n"),
                             answer("220 go ahead\r\n")};
    // With -tls the handshake comes first, so `received` is empty; with -starttls it holds the
    // commands sent in the clear up to the refusal. STARTTLSX must not count as an offer, so the
    // keyword is compared whole. A refused EHLO, CAPA or CAPABILITIES counts as no offer, and the
    // run does not go on in the clear. The go-ahead followed by "250 injected" in one answer must
    // stop the run, because clear bytes would otherwise be taken for replies given under TLS.
    return {
        {"a certificate for another name",
         {tls_refused(test_certificate("other"))}, with<std::string>(kMail, {"-tls", ca}),
         "certificate name mismatch (the certificate is not for 127.0.0.1)", false, ""},
        {"an expired certificate",
         {tls_refused(test_certificate("expired"))}, with<std::string>(kPop3, {"-tls", ca}),
         "certificate expired", true, ""},
        {"a certificate from an authority nobody trusts",
         {tls_refused(test_certificate("stranger"))}, with<std::string>(kNews, {"-tls", ca}),
         "certificate not trusted (unable to get local issuer certificate)", false, ""},
        {"the test authority is not in the system's trust store",
         {tls_refused(test_certificate("server"))}, with<std::string>(kPop3, {"-tls"}),
         "certificate not trusted (unable to get local issuer certificate)", true, ""},
        {"a CA file that cannot be read",
         {read_to_close()}, with<std::string>(kMail, {"-tls", "-cafile:/nonexistent/ca.pem"}),
         "the CA file /nonexistent/ca.pem cannot be read", false, ""},
        {"SMTP without STARTTLS in its EHLO reply",
         {send("220 ready\r\n"), answer("250-mail\r\n250-STARTTLSX\r\n250 SIZE 10\r\n"),
          read_to_close()},
         with<std::string>(kMail, {"-starttls", ca}), "the server does not offer STARTTLS", false, kEhlo},
        {"SMTP refusing STARTTLS",
         {send("220 ready\r\n"), answer("250-mail\r\n250 STARTTLS\r\n"),
          answer("454 not now\r\n"), read_to_close()},
         with<std::string>(kMail, {"-starttls", ca}), "the server refused STARTTLS", false,
         kEhlo + "STARTTLS\r\n"},
        {"SMTP refusing EHLO",
         {send("220 ready\r\n"), answer("502 no\r\n"), read_to_close()},
         with<std::string>(kMail, {"-starttls", ca}), "the server does not offer STARTTLS", false, kEhlo},
        {"bytes in the clear after the go-ahead",
         {send("220 ready\r\n"), answer("250-mail\r\n250 STARTTLS\r\n"),
          answer("220 go ahead\r\n250 injected\r\n"), read_to_close()},
         with<std::string>(kMail, {"-starttls", ca}), "the server sent data before the handshake", false,
         kEhlo + "STARTTLS\r\n"},
        {"SMTP STARTTLS with a certificate for another name",
         with<Step>(offers_smtp, {tls_refused(test_certificate("other"))}),
         with<std::string>(kMail, {"-starttls", ca}),
         "certificate name mismatch (the certificate is not for 127.0.0.1)", false,
         kEhlo + "STARTTLS\r\n"},
        {"POP3 without STLS in its capabilities",
         {send("+OK ready\r\n"), answer("+OK\r\nUSER\r\nTOP\r\n.\r\n"), read_to_close()},
         with<std::string>(kPop3, {"-starttls", ca}), "the server does not offer STLS", true, "CAPA\r\n"},
        {"POP3 without CAPA",
         {send("+OK ready\r\n"), answer("-ERR what\r\n"), read_to_close()},
         with<std::string>(kPop3, {"-starttls", ca}), "the server does not offer STLS", true, "CAPA\r\n"},
        {"POP3 refusing STLS",
         {send("+OK ready\r\n"), answer("+OK\r\nSTLS\r\n.\r\n"), answer("-ERR not now\r\n"),
          read_to_close()},
         with<std::string>(kPop3, {"-starttls", ca}), "the server refused STLS", true, "CAPA\r\nSTLS\r\n"},
        {"NNTP asking for a login before STARTTLS",
         {send("200 ready\r\n"), answer("480 login first\r\n"), read_to_close()},
         with<std::string>(kNews, {"-starttls", ca}), "the server does not offer STARTTLS", false,
         "CAPABILITIES\r\n"},
        {"NNTP without STARTTLS in its capabilities",
         {send("200 ready\r\n"), answer("101 caps\r\nVERSION 2\r\nREADER\r\n.\r\n"),
          read_to_close()},
         with<std::string>(kNews, {"-starttls", ca}), "the server does not offer STARTTLS", false,
         "CAPABILITIES\r\n"},
    };
}

TEST(TlsRuns, EveryRefusalEndsTheRunBeforeAnythingPrivateIsSent) {
    for (const Refusal& c : refusals()) {
        ScriptedServer server(c.server);
        const ProgramResult result = run_against(server, c.args);
        // The result is not checked here: the client breaks off on purpose, and the output and the
        // received bytes below decide the case.
        server.wait();
        // The reader's line names the host alone, while the sender's also gives the port, known
        // only once the server runs.
        const std::string failure =
            c.reader ? "Could not connect to: 127.0.0.1, error= -1\n"
                     : "Could not connect to server: 127.0.0.1:" + server.port_text() +
                           ", error= -1\n";
        // Standard output holds the reason first and then the general failure line, and nothing
        // else.
        EXPECT_EQ(result.out, "Could not start TLS with 127.0.0.1: " + c.reason + "\n" + failure)
            << c.name;
        // Standard error gets the reason only, with the program's name in front and a small
        // "could".
        EXPECT_EQ(result.err, "zenmar: could not start TLS with 127.0.0.1: " + c.reason + "\n")
            << c.name;
        EXPECT_EQ(result.exit_code, 1) << c.name;
        // Equality shows that no login, address or message byte slipped out before the refusal.
        EXPECT_EQ(server.received(), c.received) << c.name;
    }
}

TEST(TlsRuns, APlainServerOnATlsPortFailsTheHandshake) {
    // The server greets in plain text where the client expects a handshake message, so the run
    // fails before any certificate is seen.
    ScriptedServer server({send("220 ready\r\n"), read_to_close()});
    const ProgramResult result = run_against(server, with<std::string>(kMail, {"-tls"}));
    server.wait();
    // Only the start is compared; the text in the brackets is left open.
    EXPECT_EQ(result.out.rfind("Could not start TLS with 127.0.0.1: handshake failed (", 0), 0u)
        << result.out;
    EXPECT_EQ(result.exit_code, 1);
}

TEST(TlsRuns, SendOverImplicitTlsWithAnAttachment) {
    TempDir dir;
    dir.write("report.txt", "the quarterly report\n");
    // start_tls stands before the greeting: with -tls even the first 220 travels encrypted. The
    // steps after it are an ordinary mail session.
    ScriptedServer server({start_tls(test_certificate("server")), send("220 ready\r\n"),
                           answer("250 hello\r\n"), answer("250 ok\r\n"), answer("250 ok\r\n"),
                           answer("354 go\r\n"), read_data(), send("250 queued\r\n"),
                           answer("221 bye\r\n")});
    const ProgramResult result = run_against(
        server, with<std::string>(kMail, {"-tls", "-cafile:" + test_authority_file(),
                             "-a:" + dir.file("report.txt")}));
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    // The output starts with the report, so no warning or error line comes before it.
    EXPECT_EQ(result.out.rfind("Sent ", 0), 0u) << result.out;
    const std::string received = server.received();
    // Over TLS the client greets with EHLO, where the plain run in the sender tests uses HELO. The
    // bytes are compared as decrypted by the server.
    EXPECT_EQ(received.rfind(kEhlo + "MAIL FROM: <a@b.c>\r\nRCPT TO: <d@e.f>\r\n"
                             "DATA\r\n", 0), 0u) << received;
    // The attachment must arrive with both its file name and its text, which is found here in
    // readable form. The last check ties the end of the data directly to QUIT, so one message is
    // sent and the session closes in order.
    EXPECT_NE(received.find("report.txt"), std::string::npos);
    EXPECT_NE(received.find("the quarterly report"), std::string::npos);
    EXPECT_NE(received.find("\r\n.\r\nQUIT\r\n"), std::string::npos);
}

TEST(TlsRuns, StarttlsThenALoginWithWhatTheServerOffersOverTls) {
    // In the clear the server offers PLAIN; over TLS only LOGIN: the second EHLO reply counts.
    ScriptedServer server({send("220 ready\r\n"),
                           answer("250-mail\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n"),
                           answer("220 go ahead\r\n"), start_tls(test_certificate("server")),
                           answer("250-mail\r\n250-SIZE 100000\r\n250 AUTH LOGIN\r\n"),
                           answer("334 VXNlcm5hbWU6\r\n"), answer("334 UGFzc3dvcmQ6\r\n"),
                           answer("235 ok\r\n"), answer("250 ok\r\n"), answer("250 ok\r\n"),
                           answer("354 go\r\n"), read_data(), send("250 queued\r\n"),
                           answer("221 bye\r\n")});
    const ProgramResult result = run_against(
        server, with<std::string>(kMail, {"-starttls", "-cafile:" + test_authority_file(),
                                          "-login:ann", "-pass:secret", "-v"}));
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    // EHLO appears twice, once in the clear and once under TLS, since the first reply no longer
    // counts after the handshake. The login comes only after the second one, and MAIL FROM only
    // after the login.
    EXPECT_EQ(server.received().rfind(kEhlo + "STARTTLS\r\n" + kEhlo +
                                      "AUTH LOGIN\r\nYW5u\r\nc2VjcmV0\r\nMAIL FROM: <a@b.c>\r\n",
                                      0),
              0u)
        << server.received();
    // The verbose trace keeps the server's prompts but prints **** for each of the client's two
    // answers, the user name as well as the password.
    EXPECT_NE(result.out.find("AUTH LOGIN\n334 VXNlcm5hbWU6\n****\n334 UGFzc3dvcmQ6\n****\n235 ok\n"),
              std::string::npos)
        << result.out;
    // The answers must not turn up in their encoded form anywhere in the output either, since that
    // form is easily turned back into the login.
    EXPECT_EQ(result.out.find("YW5u"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("c2VjcmV0"), std::string::npos) << result.out;
}

// With -tls the connection is already encrypted, so a refused EHLO costs nothing and the client
// falls back to HELO. With -starttls the same refusal ends the run, because the offer can only
// stand in the EHLO reply.
TEST(TlsRuns, AServerThatRefusesEhloIsGreetedWithHelo) {
    ScriptedServer server({start_tls(test_certificate("server")), send("220 ready\r\n"),
                           answer("500 5.5.1 what\r\n"), answer("250 hello\r\n"),
                           answer("250 ok\r\n"), answer("250 ok\r\n"), answer("354 go\r\n"),
                           read_data(), send("250 queued\r\n"), answer("221 bye\r\n")});
    const ProgramResult result =
        run_against(server, with<std::string>(kMail, {"-tls", "-cafile:" + test_authority_file()}));
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(server.received().rfind(kEhlo + "HELO " + kHost + "\r\nMAIL FROM: <a@b.c>\r\n", 0), 0u)
        << server.received();
}

TEST(TlsRuns, ALoginThatTheServerDropsAfterStarttlsIsNotSent) {
    // AUTH offered in the clear only: after TLS the server offers none, and the run ends.
    ScriptedServer server({send("220 ready\r\n"),
                           answer("250-mail\r\n250-AUTH PLAIN LOGIN\r\n250 STARTTLS\r\n"),
                           answer("220 go ahead\r\n"), start_tls(test_certificate("server")),
                           answer("250-mail\r\n250 SIZE 1000\r\n"), read_to_close()});
    const ProgramResult result = run_against(
        server, with<std::string>(kMail, {"-starttls", "-cafile:" + test_authority_file(),
                                          "-login:ann", "-pass:secret"}));
    ASSERT_TRUE(server.wait()) << server.failure();
    // The login belongs to connecting: when it cannot be done, its reason is followed by the same
    // line as for a failed connection. No message is sent without the login that was asked for.
    EXPECT_EQ(result.out, "Could not log in to 127.0.0.1: the server does not offer authentication\n"
                          "Could not connect to server: 127.0.0.1:" + server.port_text() +
                          ", error= -1\n");
    EXPECT_EQ(result.exit_code, 1);
    // After the second EHLO only QUIT follows: neither AUTH nor MAIL FROM was tried. Unlike the
    // refusals during the TLS start, the session here is closed politely.
    EXPECT_EQ(server.received(), kEhlo + "STARTTLS\r\n" + kEhlo + "QUIT\r\n");
}

TEST(TlsRuns, ReadOverImplicitTlsTracesTheSessionOnce) {
    // The answers follow the reader's commands one by one: CAPA, USER, PASS, STAT, LIST, RETR and
    // QUIT. CAPA is asked under -tls too, although there is no STLS left to look for.
    ScriptedServer server({start_tls(test_certificate("server")), send("+OK ready\r\n"),
                           answer("+OK\r\nUSER\r\n.\r\n"),
                           answer("+OK ann\r\n"), answer("+OK logged in\r\n"),
                           answer("+OK 1 60\r\n"), answer("+OK 1 60\r\n"),
                           answer("+OK message follows\r\nSubject: Hi\r\n\r\nover TLS\r\n.\r\n"),
                           answer("+OK bye\r\n")});
    const ProgramResult result =
        run_against(server, with<std::string>(kPop3, {"-tls", "-v", "-cafile:" + test_authority_file()}));
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(server.received(),
              "CAPA\r\nUSER ann\r\nPASS secret\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nQUIT\r\n");
    EXPECT_NE(result.out.find("over TLS"), std::string::npos) << result.out;
    // The position is kept because the checks below start from it, and a missing trace line stops
    // the test before they use it.
    const std::size_t trace = result.out.find("TLS: TLSv1.3, cipher ");
    ASSERT_NE(trace, std::string::npos) << result.out;
    // Searching from one character further on skips the line just found, so another hit would be a
    // second trace. The message text "over TLS" has no colon and does not match.
    EXPECT_EQ(result.out.find("TLS: ", trace + 1), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", certificate CN=localhost\n", trace), std::string::npos);
    // The user name is shown as typed and only the password is masked.
    EXPECT_NE(result.out.find("\nUSER ann\n+OK ann\nPASS ****\n+OK logged in\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("secret"), std::string::npos) << "the trace shows the password";
}

TEST(TlsRuns, PostOverStarttlsWithAuthinfo) {
    // After the handshake the client goes straight to POST without asking for the capabilities
    // again. The 480 makes it log in, and the second POST gets the go-ahead for the article.
    ScriptedServer server({send("200 ready\r\n"), answer("101 caps\r\nSTARTTLS\r\n.\r\n"),
                           answer("382 go ahead\r\n"), start_tls(test_certificate("server")),
                           answer("480 who\r\n"), answer("381 pass\r\n"), answer("281 ok\r\n"),
                           answer("340 send\r\n"), read_data(), send("240 posted\r\n"),
                           answer("205 bye\r\n")});
    const ProgramResult result =
        run_against(server, with<std::string>(kNews, {"-starttls", "-cafile:" + test_authority_file()}));
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    // `received` joins the clear and the decrypted bytes in one string, so the order proves that
    // AUTHINFO came after STARTTLS.
    EXPECT_EQ(server.received().rfind("CAPABILITIES\r\nSTARTTLS\r\nPOST\r\nAUTHINFO USER ann\r\n"
                                      "AUTHINFO PASS secret\r\nPOST\r\n", 0), 0u)
        << server.received();
}

TEST(TlsRuns, InsecureAcceptsAnyCertificateAndSaysSo) {
    // This is the "stranger" certificate that the refusal table expects to be turned down. With
    // -insecure the handshake completes and the message is delivered, without any -cafile.
    ScriptedServer server({send("220 ready\r\n"), answer("250-mail\r\n250 STARTTLS\r\n"),
                           answer("220 go ahead\r\n"), start_tls(test_certificate("stranger")),
                           answer("250 mail\r\n"), answer("250 ok\r\n"), answer("250 ok\r\n"),
                           answer("354 go\r\n"), read_data(), send("250 queued\r\n"),
                           answer("221 bye\r\n")});
    const ProgramResult result = run_against(server, with<std::string>(kMail, {"-starttls", "-insecure"}));
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    // The warning must be the first line, ahead of the report, so a user sees it even when the run
    // succeeds.
    EXPECT_EQ(result.out.rfind("Warning: the server's certificate is not checked (-insecure)\n"
                               "Sent ", 0), 0u) << result.out;
}

TEST(TlsRuns, TheRelayChecksItsServerAsTheReaderDoes) {
    // The relay's server stands at an address of its own, which its certificate does not name.
    const std::string relay_address = private_loopback_address();
    // The mailbox accepts the same certificate check and hands over the message before the relay
    // is tried. Its refusal of CAPA does no harm, since -tls needs no offer. The script ends with
    // read_to_close, as the failing relay cuts the session short.
    ScriptedServer mailbox({start_tls(test_certificate("server")), send("+OK ready\r\n"),
                            answer("-ERR no capabilities\r\n"),
                            answer("+OK ann\r\n"), answer("+OK logged in\r\n"),
                            answer("+OK 1 60\r\n"), answer("+OK 1 60\r\n"),
                            answer("+OK top\r\nSubject: Hi\r\nTo: x@y.z\r\nFrom: a@b.c\r\n\r\n"
                                   "first\r\n.\r\n"),
                            read_to_close()});
    // Built after the mailbox because it listens on the mailbox's port, at the other address: the
    // relay is given without a port and is reached on the same one. Its script is a single
    // connection whose handshake must fail.
    ScriptedServer relay(std::vector<Script>{{tls_refused(test_certificate("server"))}},
                         relay_address, mailbox.port());
    const ProgramResult result = run_against(
        mailbox, with<std::string>(kPop3, {"-tls", "-cafile:" + test_authority_file(),
                              "-relay:" + relay_address}));
    mailbox.wait();
    relay.wait();
    EXPECT_EQ(result.exit_code, 1);
    // Searched for and not compared whole, so other lines of the reader may stand around it. The
    // relay's failure has its own wording and names the port.
    EXPECT_NE(result.out.find("Could not start TLS with " + relay_address +
                              ": certificate name mismatch (the certificate is not for " +
                              relay_address + ")\nCould not connect to relay: " + relay_address +
                              ":" + mailbox.port_text() + ", error= -1\n"),
              std::string::npos)
        << result.out;
    // Neither a greeting nor any part of the message reached the relay.
    EXPECT_EQ(relay.received(), "");
}

}  // namespace
