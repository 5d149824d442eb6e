// The POP3 login inside TLS: the capabilities read again once the session is encrypted decide
// between AUTH PLAIN and USER/PASS, the exact bytes of each, and a trace that never shows the
// password in any form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/pop3_session.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"

using namespace testing_support;

namespace {

// Tests how a POP3 login chooses its commands, first as a bare decision over a list of capability
// lines and then in whole sessions over STLS. In those, open() reads the capabilities, sends STLS
// and encrypts the connection; login() then asks for the capabilities again and goes by the second
// answer. Each session is checked from both sides, by the bytes the server received and by the
// lines that reached the trace sink.
TEST(Pop3Login, AuthPlainOnlyWhenSaslPlainIsOfferedAndUserIsNot) {
    struct Case {
        std::vector<std::string> capabilities;
        bool auth_plain;
    };
    // SASL must be the first word of its line and PLAIN a whole word after it, in any letter case
    // and with any blanks between. This rules out "X-SASL PLAIN", "SASL PLAINTEXT" and
    // "IMPLEMENTATION PLAIN". A USER line anywhere in the list turns the choice to USER/PASS.
    const Case cases[] = {
        {{"TOP", "SASL PLAIN"}, true},
        {{"sasl CRAM-MD5 plain"}, true},
        {{"  SASL\tLOGIN  PLAIN  "}, true},
        {{"SASL PLAIN", "USER"}, false},
        {{"SASL LOGIN XOAUTH2"}, false},
        {{"SASL PLAINTEXT"}, false},
        {{"SASL"}, false},
        {{"X-SASL PLAIN"}, false},
        {{"IMPLEMENTATION PLAIN"}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::prefers_auth_plain(c.capabilities), c.auth_plain)
            << ::testing::PrintToString(c.capabilities);
}

class Lines : public net::TraceSink {
public:
    // Lines arrive without their ends; the added newline lets a whole conversation be compared as
    // one text.
    void trace_line(std::string_view line) override { text += std::string(line) + "\n"; }
    std::string text;
};

TEST(Pop3Login, OverStlsTheCapabilitiesOfTheSessionDecide) {
    // Before STLS the server offers PLAIN alone; what it offers inside the session counts.
    const Script before{send("+OK ready\r\n"), answer("+OK\r\nSTLS\r\nSASL PLAIN\r\n.\r\n"),
                        answer("+OK begin TLS\r\n"), start_tls(test_certificate("server"))};
    // Puts the common opening, up to the start of TLS, before the steps that differ from case to
    // case.
    const auto script = [&before](std::vector<Step> more) {
        Script all = before;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        const char* name;
        Script server;
        // 1 after a login, 0 when the server refuses it, -1 when the connection ends inside the
        // listing.
        int result;
        std::string received;  // after "CAPA\r\nSTLS\r\n"
        std::string trace;     // after the session's line
    };
    // A refused CAPA counts as a server without SASL and leads to USER/PASS, but a listing that
    // breaks off before its closing dot gives no basis for a choice, so no credentials are sent.
    const std::vector<Case> cases = {
        {"SASL PLAIN without USER",
         script({answer("+OK\r\nSASL PLAIN LOGIN\r\n.\r\n"), answer("+OK welcome\r\n")}), 1,
         "CAPA\r\nAUTH PLAIN AGFubgBzZWNyZXQ=\r\n",
         "CAPA\n+OK\nSASL PLAIN LOGIN\n.\nAUTH PLAIN ****\n+OK welcome\n"},
        {"a refused AUTH PLAIN ends the login",
         script({answer("+OK\r\nSASL PLAIN\r\n.\r\n"), answer("-ERR [AUTH] no\r\n"),
                 read_to_close()}),
         0, "CAPA\r\nAUTH PLAIN AGFubgBzZWNyZXQ=\r\n",
         "CAPA\n+OK\nSASL PLAIN\n.\nAUTH PLAIN ****\n-ERR [AUTH] no\n"},
        {"USER offered as well",
         script({answer("+OK\r\nUSER\r\nSASL PLAIN\r\n.\r\n"), answer("+OK\r\n"),
                 answer("+OK welcome\r\n")}),
         1, "CAPA\r\nUSER ann\r\nPASS secret\r\n",
         "CAPA\n+OK\nUSER\nSASL PLAIN\n.\nUSER ann\n+OK\nPASS ****\n+OK welcome\n"},
        {"a listing cut short sends nothing more",
         script({answer("+OK\r\nSASL PLAIN\r\n"), close_connection()}), -1, "CAPA\r\n",
         "CAPA\n+OK\nSASL PLAIN\n"},
        {"CAPA refused inside the session",
         script({answer("-ERR no\r\n"), answer("+OK\r\n"), answer("+OK welcome\r\n")}), 1,
         "CAPA\r\nUSER ann\r\nPASS secret\r\n",
         "CAPA\n-ERR no\nUSER ann\n+OK\nPASS ****\n+OK welcome\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.server);
        // Declared before the session, so that it outlives the session that writes to it.
        Lines trace;
        net::Pop3Session session;
        session.set_tls(net::TlsSettings{net::TlsMode::starttls, test_authority_file(), true});
        session.set_trace(true);
        session.set_trace_sink(trace);
        ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1)
            << session.tls_problem();
        EXPECT_EQ(session.login("ann", Secret("secret")).result(), c.result);
        session.close();
        ASSERT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(server.received(), "CAPA\r\nSTLS\r\n" + c.received);
        // The line about the TLS session ends in this text. What precedes it, the opening common
        // to the cases, is cut off, and the comparison starts on the line after it.
        const std::size_t session_line = trace.text.find(", certificate CN=localhost\n");
        ASSERT_NE(session_line, std::string::npos) << trace.text;
        EXPECT_EQ(trace.text.substr(trace.text.find('\n', session_line) + 1), c.trace);
    }
}

}  // namespace
