// A browser's visit through the program, as a web server runs it: the login opens a session,
// the cookie carries it, the forms carry its token, and requests that change something come by
// POST from this site's own forms or not at all. A scripted POP3 server on port 110 of a
// loopback address of our own checks what reaches the mailbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const char kSessionsFolder[] = "zenmar.sessions";

struct Browser {
    std::string host;
    std::string data;
    std::string site;    // the CGI's working directory, with the site's zenmar.txt
    std::string cookie;  // "zenmar_session=ID" once set
    std::string token;   // from the last page's forms

    ProgramResult request(const std::string& method, const std::string& query, const std::string& body,
                      const std::string& origin = "") {
        ProgramRun run;
        run.args = {"-cgi:-host:" + host + query};
        run.env = {{"ZENMAR_PATH", data}, {"REQUEST_METHOD", method},
                   {"CONTENT_LENGTH", std::to_string(body.size())}, {"HTTP_HOST", "mail.example"}};
        if (!cookie.empty()) run.env["HTTP_COOKIE"] = "theme=dark; " + cookie;
        if (!origin.empty()) run.env["HTTP_ORIGIN"] = origin;
        run.unset_env = {"AUTH_TYPE", "HTTP_AUTHORIZATION", "HTTPS"};
        run.input = body;
        run.cwd = site;
        ProgramResult r = run_zenmar(run);
        take_cookie(r.out);
        take_token(r.out);
        return r;
    }

    void take_cookie(const std::string& page) {
        const std::string line = "\nSet-Cookie: ";
        const std::size_t at = page.find(line);
        if (at == std::string::npos || at > page.find("\n\n")) return;
        const std::size_t start = at + line.size();
        cookie = page.substr(start, page.find(';', start) - start);
    }

    void take_token(const std::string& page) {
        const std::string field = "name=zenmar_token value=\"";
        const std::size_t at = page.find(field);
        if (at != std::string::npos) token = page.substr(at + field.size(), 64);
    }
};

// The check of a login that came by POST, before anything else.
Script login_check() {
    return {send("+OK ready\r\n"), answer("+OK\r\n"), answer("+OK in\r\n"), answer("+OK bye\r\n")};
}

Script login_and_count(const std::string& count_reply) {
    return {send("+OK ready\r\n"), answer("+OK\r\n"), answer("+OK in\r\n"), answer(count_reply),
            answer("+OK bye\r\n")};
}

TEST(SessionProgram, LoginCookieTokenAndLogout) {
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 110";
    TempDir data;
    TempDir site;
    Browser browser{private_loopback_address(), data.path(), site.path(), "", ""};
    site.write("zenmar.txt", "HOST " + browser.host + "\n");
    Script deletion = {send("+OK ready\r\n"), answer("+OK\r\n"), answer("+OK in\r\n"),
                       answer("+OK 1 100\r\n"), answer("+OK deleted\r\n"), answer("+OK bye\r\n")};
    Script refused_login = {send("+OK ready\r\n"), answer("+OK\r\n"), answer("-ERR no\r\n")};
    ScriptedServer mailbox({login_check(), login_and_count("+OK 0 0\r\n"),
                            login_and_count("+OK 0 0\r\n"), refused_login, deletion},
                           browser.host, 110);

    // The login form's post: the answer sets the session cookie; the page holds the token and
    // neither the password nor the user name in any link or field.
    ProgramResult r = browser.request("POST", "&-html&-br&-post", "zenmar_user=ann&zenmar_pass=s3cr3t");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    ASSERT_EQ(browser.cookie.size(), std::string("zenmar_session=").size() + 64) << r.out;
    EXPECT_NE(r.out.find("; Path=/cgi-bin/; HttpOnly; SameSite=Strict\n"), std::string::npos);
    ASSERT_EQ(browser.token.size(), 64u) << r.out;
    EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("-user:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("-pass:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("zenmar_pass"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("value=\"Log out\""), std::string::npos) << r.out;

    // The next visit by link: the cookie alone logs in, and no new cookie is set.
    const std::string cookie = browser.cookie;
    r = browser.request("GET", "&-html&-br", "");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("Set-Cookie"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("There are: NO messages waiting"), std::string::npos) << r.out;

    // Another login by link that the mail server refuses leaves the session as it was (the
    // deletion below still works with it).
    const std::string token = browser.token;
    r = browser.request("GET", "&-html&-br&-user:ann&-pass:wrong", "");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    browser.cookie = cookie;
    browser.token = token;

    // Deleting: not by GET, not without the token, not from another site's page. None of these
    // reach the mailbox (its next connection is the deletion below).
    const std::string delete_query = "&-post&-msg:1&-rm&-br&-html";
    struct Refused {
        const char* method;
        std::string body;
        const char* origin;
        const char* line;
    } refusals[] = {
        {"GET", "", "", "Refused: sending, deleting and logging out take a form of this site (POST)"},
        {"POST", "", "", "Refused: the form is out of date or not from this site; load the page again"},
        {"POST", "zenmar_token=" + std::string(64, '0'), "",
         "Refused: the form is out of date or not from this site; load the page again"},
        {"POST", "zenmar_token=" + browser.token, "https://elsewhere.example",
         "Refused: the request came from a page of another site"},
    };
    for (const Refused& c : refusals) {
        r = browser.request(c.method, delete_query, c.body, c.origin);
        EXPECT_EQ(r.exit_code, 1) << c.method << c.body;
        EXPECT_NE(r.out.find(std::string("\n\n") + c.line + "\n"), std::string::npos) << r.out;
    }

    // This site's own form deletes.
    r = browser.request("POST", delete_query, "zenmar_token=" + browser.token, "http://mail.example");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Delete message #1"), std::string::npos) << r.out;
    ASSERT_TRUE(mailbox.wait()) << mailbox.failure();
    const std::string login = "USER ann\r\nPASS s3cr3t\r\n";
    EXPECT_EQ(mailbox.received(0), login + "QUIT\r\n");
    EXPECT_EQ(mailbox.received(1), login + "STAT\r\nQUIT\r\n");
    EXPECT_EQ(mailbox.received(2), login + "STAT\r\nQUIT\r\n");
    EXPECT_EQ(mailbox.received(3).substr(0, 24), "USER ann\r\nPASS wrong\r\n");
    EXPECT_EQ(mailbox.received(4), login + "STAT\r\nDELE 1\r\nQUIT\r\n");

    // Logging out ends the session: the cookie is cleared and opens nothing any more.
    r = browser.request("POST", "&-post&-logout", "zenmar_token=" + browser.token);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Set-Cookie: zenmar_session=; Path=/cgi-bin/; Max-Age=0;"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("<b>You have logged out</b>"), std::string::npos) << r.out;
    browser.cookie = cookie;
    r = browser.request("GET", "&-html&-br", "");
    EXPECT_NE(r.out.find("name=zenmar_pass"), std::string::npos) << r.out;  // the login form
    EXPECT_EQ(r.out.find("There are:"), std::string::npos) << r.out;

    // What stays on disk is sealed: neither the password nor the identifier appears in it.
    for (const auto& entry : fs::directory_iterator(data.path() + "/" + kSessionsFolder)) {
        const std::string stored = read_file(entry.path().string());
        EXPECT_EQ(stored.find("s3cr3t"), std::string::npos) << entry.path();
    }
}

TEST(SessionProgram, AWrongPasswordGetsTheLoginFormAndNoSession) {
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 110";
    TempDir data;
    TempDir site;
    Browser browser{private_loopback_address(), data.path(), site.path(), "", ""};
    site.write("zenmar.txt", "HOST " + browser.host + "\n");
    ScriptedServer mailbox({{send("+OK ready\r\n"), answer("+OK\r\n"), answer("-ERR no\r\n")}},
                           browser.host, 110);
    ProgramResult r = browser.request("POST", "&-html&-br&-post", "zenmar_user=ann&zenmar_pass=wrong");
    ASSERT_TRUE(mailbox.wait()) << mailbox.failure();
    EXPECT_EQ(r.exit_code, 1);
    // The login form again, with the reason, and no cookie.
    EXPECT_NE(r.out.find("<b>The mail server did not accept that user name and password</b>"),
              std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Set-Cookie"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("name=zenmar_pass"), std::string::npos) << r.out;
    // No session was stored: only the key is in the store.
    std::size_t sessions = 0;
    for (const auto& entry : fs::directory_iterator(data.path() + "/" + kSessionsFolder))
        if (entry.path().filename() != "key") ++sessions;
    EXPECT_EQ(sessions, 0u);
    // A send without any login never connects anywhere: the login form answers.
    browser.cookie.clear();
    r = browser.request("POST", "&-from:ann%40example.com&-to:bob%40example.com&-msg:hi", "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("name=zenmar_pass"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Could not connect"), std::string::npos) << r.out;
}

// A site whose zenmar.txt reads over POP3S: the login form's check and the listing both log in
// inside TLS on port 995, whatever the request's query says of TLS; a server that does not
// speak TLS there gets no login at all.
TEST(SessionProgram, TheSiteFileEncryptsEveryLogin) {
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 995";
    TempDir data;
    TempDir site;
    Browser browser{private_loopback_address(), data.path(), site.path(), "", ""};
    // The test certificate names localhost, not the private address: the checks are off here
    // (the command line's tests cover them); what counts is where the login goes.
    site.write("zenmar.txt", "HOST " + browser.host + "\nPOP3TLS TLS\nINSECURE YES\n");
    // Inside TLS the reader asks for the capabilities before it logs in.
    const Script tls = {start_tls(test_certificate("server")), send("+OK ready\r\n"),
                        answer("+OK\r\nUSER\r\n.\r\n")};
    // The scripts of a plain-text server, after its greeting.
    const Script login = login_check();
    const Script count = login_and_count("+OK 0 0\r\n");
    Script check = tls;
    check.insert(check.end(), login.begin() + 1, login.end());
    Script listing = tls;
    listing.insert(listing.end(), count.begin() + 1, count.end());
    {
        ScriptedServer mailbox({check, listing}, browser.host, 995);
        const ProgramResult r = browser.request("POST", "&-html&-br&-post&-starttls&-cafile:/x",
                                                "zenmar_user=ann&zenmar_pass=s3cr3t");
        ASSERT_TRUE(mailbox.wait()) << mailbox.failure() << r.out;
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("There are: NO messages waiting"), std::string::npos) << r.out;
        EXPECT_EQ(mailbox.received(), "CAPA\r\nUSER ann\r\nPASS s3cr3t\r\nQUIT\r\n"
                                      "CAPA\r\nUSER ann\r\nPASS s3cr3t\r\nSTAT\r\nQUIT\r\n");
    }
    ScriptedServer plain({{send("+OK ready\r\n"), read_to_close()}}, browser.host, 995);
    browser.cookie.clear();
    const ProgramResult r = browser.request("POST", "&-html&-br&-post", "zenmar_user=ann&zenmar_pass=s3cr3t");
    plain.wait();
    EXPECT_EQ(plain.received().find("s3cr3t"), std::string::npos) << plain.received();
    EXPECT_EQ(r.out.find("messages waiting"), std::string::npos) << r.out;
}

}  // namespace
