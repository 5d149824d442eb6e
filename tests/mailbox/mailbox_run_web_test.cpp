// The mailbox run behind the web face, run as the web server would: the response header block
// ended by the run, the page after Basic authentication, the refusal without credentials, and
// the delivery of an extracted file (-get) after the mailbox login.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mailbox_run_fixture.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mailbox_testing;

constexpr char kPolicyLine[] =
    "Content-Security-Policy: script-src 'none'; object-src 'none'; base-uri 'none'\n";

// A web request with `query` after "-cgi:". The web face always uses the "pop3" service, so the
// scripted server listens on port 110 of a loopback address of its own, named by -host.
ProgramRun web_request(const std::string& query) {
    ProgramRun run;
    run.args = {"-cgi:" + query};
    run.unset_env = {"AUTH_TYPE", "HTTP_AUTHORIZATION", "ZENMAR_PATH"};
    return run;
}

TEST(MailboxRunWeb, BasicAuthenticationListing) {
    Script script = session_start(1);
    add_retrieval(script, 1, top_of_hello());
    script.push_back(answer("+OK bye\r\n"));
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 110";
    const std::string host = private_loopback_address();
    ScriptedServer server({script}, host, 110);
    ProgramRun run = web_request("-host:" + host + "&-auth&-html&-br");
    run.env["HTTP_AUTHORIZATION"] = "Basic YW5uOnNlY3JldA==";  // ann:secret
    ProgramResult result = run_zenmar(run);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(server.received(), login_commands() + retrieval_commands(1, true) + "QUIT\r\n");
    const std::string head = std::string("Content-Type: text/html\n") + kPolicyLine + "\n<html><head>";
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    // With -auth the forms carry no credentials.
    EXPECT_EQ(result.out.find("secret"), std::string::npos);
    EXPECT_NE(result.out.find("<center><h3>There are: 1 messages waiting\n</h3></center>"
                              "<table border=0 width=100%><tr valign=top><td>1.&nbsp;</td><td>"),
              std::string::npos);
    EXPECT_NE(result.out.find("&-auth&-msg:1&-rm&-br&-html\"><input type=submit "
                              "value=\"Delete\"></form>"),
              std::string::npos);
    EXPECT_EQ(result.out.substr(result.out.size() - 15), "</body></html>\n");
}

TEST(MailboxRunWeb, AuthenticationNeeded) {
    ProgramResult result = run_zenmar(web_request("-host:127.0.0.1&-auth&-html&-br"));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, std::string("Content-Type: text/html\n") +
                              kPolicyLine + "Status: 401 AUTHORIZATION NEEDED\n\n");
}

// -get: after login and STAT the file goes out as it is; no QUIT, so nothing changes in the
// mailbox.
TEST(MailboxRunWeb, FileDeliveryAfterLogin) {
    TempDir data;
    fs::create_directories(data.file("zenmar.tmp/~ann"));
    const std::string bytes("PK\x03\x04\x00\xff zip bytes\r\n", 17);
    write_file(data.file("zenmar.tmp/~ann/report.zip"), bytes);
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 110";
    const std::string host = private_loopback_address();
    ScriptedServer server({session_start(4)}, host, 110);
    ProgramRun run = web_request("-host:" + host + "&-user:ann&-pass:secret&-get:report.zip");
    run.env["ZENMAR_PATH"] = data.path();
    ProgramResult result = run_zenmar(run);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(server.received(), login_commands());
    EXPECT_EQ(result.out, std::string("Content-Disposition: inline; filename=\"report.zip\"\n"
                                      "Content-Type: application/x-zip-compressed\n") +
                              kPolicyLine + "\n" + bytes);
}

}  // namespace
