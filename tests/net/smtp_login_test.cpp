// SmtpSession's login: the mechanism it picks from what EHLO offers, the exact bytes of each
// exchange, and every way a login ends early, after which nothing but QUIT may reach the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/smtp_session.h"
#include "net/trace_sink.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

// Drives an SMTP login through open(), which reads the greeting, sends EHLO, picks a mechanism
// from the reply and runs its exchange, all before it returns. Settings and trace sink therefore
// have to be in place before open() is called. A table gives the server's steps, the exact bytes
// expected from the client and the text of problem(); the last test shows that an unencrypted
// login which was not allowed stops before any connection is made.
const std::string kEhlo = "EHLO " + net::TcpConnection::local_host_name() + "\r\n";

// Without arguments it gives the usual password login; with `xoauth2` set, the password field
// carries the token instead.
net::LoginSettings login(std::string password = "s3cret", bool xoauth2 = false) {
    net::LoginSettings settings;
    settings.user = "ann";
    settings.password = std::move(password);
    settings.xoauth2 = xoauth2;
    settings.cleartext = true;  // a loopback test server without TLS
    return settings;
}

struct LoginCase {
    const char* name;
    net::LoginSettings login;
    std::string ehlo_reply;
    Script exchange;       // the server's steps after the EHLO reply
    std::string expected;  // the bytes the client sends after EHLO
    int result;
    // What session.problem() says after open(); empty when the login succeeded.
    std::string problem;
};

// Collects the trace.
struct TraceLines : net::TraceSink {
    // The newline keeps neighbouring trace lines apart, so a search cannot match across two of
    // them by accident.
    void trace_line(std::string_view line) override {
        text.append(line);
        text += '\n';
    }
    std::string text;
};

// The lines the client sent that carry a credential: all but the bare commands.
std::vector<std::string> credential_lines(const std::string& sent) {
    std::vector<std::string> lines;
    // Relies on each line ending in \r\n, as the expected texts of the table do; the next line
    // starts two characters after the end found.
    for (std::size_t at = 0; at < sent.size();) {
        const std::size_t end = sent.find("\r\n", at);
        const std::string line = sent.substr(at, end - at);
        // The empty line that answers an XOAUTH2 error has to be left out: an empty string is
        // found in every text, so the search in the trace would always fail the test.
        if (line != "AUTH LOGIN" && line != "QUIT" && !line.empty()) lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

// Used when the server turned the login down; its own reply follows without the line end.
const std::string kRefusedLine = "Authentication refused by 127.0.0.1: ";
// Used when the EHLO reply leaves no mechanism to use, so no credential has been sent.
const std::string kCannotLine = "Could not log in to 127.0.0.1: ";

// The choice follows the settings first and the offer second. With `xoauth2` set only XOAUTH2 will
// do, even where PLAIN and LOGIN are offered; otherwise PLAIN goes before LOGIN. PLAIN and XOAUTH2
// send everything on one line, while LOGIN waits for a 334 before the name and again before the
// password. When a login fails the client sends QUIT and nothing after it, which is why those
// scripts end with read_to_close().
std::vector<LoginCase> login_cases() {
    // Shared by the cases where both password mechanisms are offered, LOGIN first, so that
    // choosing PLAIN cannot be a matter of order.
    const std::string both = "250-mail\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 100\r\n";
    return {
        {"PLAIN preferred over LOGIN", login(), both, {answer("235 ok\r\n")},
         "AUTH PLAIN AGFubgBzM2NyZXQ=\r\n", 1, ""},
        {"LOGIN when it is all there is", login(), "250-mail\r\n250 AUTH LOGIN\r\n",
         {answer("334 VXNlcm5hbWU6\r\n"), answer("334 UGFzc3dvcmQ6\r\n"), answer("235 ok\r\n")},
         "AUTH LOGIN\r\nYW5u\r\nczNjcmV0\r\n", 1, ""},
        {"the old AUTH= spelling", login(), "250-mail\r\n250 AUTH=LOGIN\r\n",
         {answer("334 VXNlcm5hbWU6\r\n"), answer("334 UGFzc3dvcmQ6\r\n"), answer("235 ok\r\n")},
         "AUTH LOGIN\r\nYW5u\r\nczNjcmV0\r\n", 1, ""},
        {"XOAUTH2 when asked for, though PLAIN is offered", login("tok3n", true),
         "250-mail\r\n250 AUTH PLAIN XOAUTH2\r\n", {answer("235 ok\r\n")},
         "AUTH XOAUTH2 dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rM24BAQ==\r\n", 1, ""},
        {"line breaks in the password stay inside the encoding", login("p\r\nQUIT"), both,
         {answer("235 ok\r\n")}, "AUTH PLAIN AGFubgBwDQpRVUlU\r\n", 1, ""},
        {"PLAIN refused with 535", login(), both,
         {answer("535 5.7.8 bad credentials\r\n"), read_to_close()},
         "AUTH PLAIN AGFubgBzM2NyZXQ=\r\nQUIT\r\n", -1, kRefusedLine + "535 5.7.8 bad credentials"},
        {"LOGIN refused at the user name", login(), "250-mail\r\n250 AUTH LOGIN\r\n",
         {answer("334 VXNlcm5hbWU6\r\n"), answer("535 no such user\r\n"), read_to_close()},
         "AUTH LOGIN\r\nYW5u\r\nQUIT\r\n", -1, kRefusedLine + "535 no such user"},
        {"LOGIN refused at the password", login(), "250-mail\r\n250 AUTH LOGIN\r\n",
         {answer("334 VXNlcm5hbWU6\r\n"), answer("334 UGFzc3dvcmQ6\r\n"),
          answer("535 5.7.8 no\r\n"), read_to_close()},
         "AUTH LOGIN\r\nYW5u\r\nczNjcmV0\r\nQUIT\r\n", -1, kRefusedLine + "535 5.7.8 no"},
        {"AUTH LOGIN answered without a challenge", login(), "250-mail\r\n250 AUTH LOGIN\r\n",
         {answer("504 not here\r\n"), read_to_close()}, "AUTH LOGIN\r\nQUIT\r\n", -1,
         kRefusedLine + "504 not here"},
        {"a refused token: the error challenge gets an empty line, then the refusal",
         login("tok3n", true), "250-mail\r\n250 AUTH XOAUTH2\r\n",
         {answer("334 eyJzdGF0dXMiOiI0MDEifQ==\r\n"), answer("535 5.7.8 token expired\r\n"),
          read_to_close()},
         "AUTH XOAUTH2 dXNlcj1hbm4BYXV0aD1CZWFyZXIgdG9rM24BAQ==\r\n\r\nQUIT\r\n", -1,
         kRefusedLine + "535 5.7.8 token expired"},
        {"no AUTH in the EHLO reply", login(), "250-mail\r\n250 SIZE 100\r\n", {read_to_close()},
         "QUIT\r\n", -1, kCannotLine + "the server does not offer authentication"},
        {"no mechanism in common", login(), "250-mail\r\n250 AUTH CRAM-MD5 GSSAPI\r\n",
         {read_to_close()}, "QUIT\r\n", -1, kCannotLine + "the server does not offer PLAIN or LOGIN"},
        {"XOAUTH2 asked for, not offered", login("tok3n", true), both, {read_to_close()},
         "QUIT\r\n", -1, kCannotLine + "the server does not offer XOAUTH2"},
        {"EHLO refused: no HELO, since HELO has no login", login(), "502 what\r\n",
         {read_to_close()}, "QUIT\r\n", -1, kCannotLine + "the server does not offer authentication"},
    };
}

}  // namespace

TEST(SmtpLogin, ScenarioTable) {
    for (const LoginCase& c : login_cases()) {
        SCOPED_TRACE(c.name);
        // The EHLO reply is an ordinary answer step: the server sends it only after it has read
        // the client's EHLO line.
        Script script{send("220 ready\r\n"), answer(c.ehlo_reply)};
        script.insert(script.end(), c.exchange.begin(), c.exchange.end());
        ScriptedServer server(script);
        net::SmtpSession session;
        TraceLines trace;
        session.set_trace(true);
        session.set_trace_sink(trace);
        session.set_login(c.login);
        // Covers greeting, EHLO and login together: a server that greets properly but refuses the
        // login still gives -1.
        EXPECT_EQ(session.open("127.0.0.1", server.port_text()).result(), c.result);
        EXPECT_EQ(session.problem(), c.problem);
        // Closed before waiting, because a script that ends with read_to_close() finishes only
        // when the client's side is closed. The successful cases also show that close() sends no
        // QUIT of its own.
        session.close();
        EXPECT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(server.received(), kEhlo + c.expected);
        // The trace shows each credential line masked, never as sent.
        for (const std::string& line : credential_lines(c.expected))
            EXPECT_EQ(trace.text.find(line), std::string::npos) << line << " in\n" << trace.text;
        // The loop above looks for the encoded lines; this looks for the password or token in
        // plain form.
        EXPECT_EQ(trace.text.find(c.login.password), std::string::npos) << trace.text;
    }
}

TEST(SmtpLogin, ALoginWithoutTlsConnectsNowhereUnlessAllowed) {
    net::LoginSettings settings = login();
    settings.cleartext = false;
    // An empty list of scripts: the server has a port to offer but no conversation to play.
    ScriptedServer server(std::vector<Script>{});
    net::SmtpSession session;
    session.set_login(settings);
    // The port is a live one, so the -1 comes from the session's own check of the settings and not
    // from a failed connection.
    EXPECT_EQ(session.open("127.0.0.1", server.port_text()).result(), -1);
    EXPECT_EQ(session.problem(),
              "Refused: the login for 127.0.0.1 would go unencrypted (use -tls or -starttls, or "
              "-plainauth to allow it)");
    EXPECT_TRUE(server.wait()) << server.failure();
    // Shows that the refusal comes before the connection, not merely before the login.
    EXPECT_EQ(server.connections(), 0u);
}
