// The form readers through the program, as a web server runs it: the query as arguments,
// CONTENT_LENGTH and ZENMAR_PATH in the environment, the body on standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/scripted_server.h"
#include "web_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::TempDir;
using web_testing::kPolicyLine;

const std::string kDeclaration = "-----------------------------41184676334";

std::string upload_body(const std::string& file_data) {
    return kDeclaration + "\r\nContent-Disposition: form-data; name=\"zenmar_subject\"\r\n\r\nHi\r\n" +
           kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"C:\\docs\\plan v2.txt\"\r\n"
           "Content-Type: text/plain\r\n\r\n" + file_data + "\r\n" + kDeclaration + "--\r\n";
}

ProgramRun web_request(const std::string& query, const std::string& body, const std::string& data) {
    ProgramRun run;
    run.args = {query};
    run.env = {{"CONTENT_LENGTH", std::to_string(body.size())}, {"ZENMAR_PATH", data},
               {"REQUEST_METHOD", "POST"}};
    run.unset_env = {"AUTH_TYPE", "HTTP_AUTHORIZATION"};
    run.input = body;
    return run;
}

// The script directory of a site that serves `host` (its zenmar.txt names it) becomes the
// working directory of `run`.
void serve_host(ProgramRun& run, const TempDir& site, const std::string& host) {
    site.write("zenmar.txt", "HOST " + host + "\n");
    run.cwd = site.path();
}

// Whatever becomes of the request, its upload does not stay on the server: nothing is left
// below the data directory but the session store (made for every request that gets that far).
// The mail host of the failing sends is one where nothing listens: no login, or one that no
// server accepts, gets the login page.
bool holds_only_sessions(const std::string& directory) {
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename() != "zenmar.sessions") return false;
    return true;
}

TEST(FormProgram, UploadIsNeverKeptAfterTheRequest) {
    const std::string host = testing_support::private_loopback_address();
    const std::string send = "-cgi:-from:bob%40example.com&-to:ann%40example.com&-host:" + host;
    TempDir site;
    const std::string body = upload_body("plan\r\n" + kDeclaration.substr(0, 12) + "\r\nend");
    struct Case {
        std::string query;
        std::string body;
        std::string message;  // a line of the page
        int exit_code;        // 0 when the request asked for nothing but the login form
    } cases[] = {
        {"-cgi:-upload", body, "<input type=password size=30 name=zenmar_pass>", 0},
        {send + "&-upload", body, "<input type=password size=30 name=zenmar_pass>", 1},
        {send + "&-upload&-rm&-user:ann&-pass:pw", body,
         "<b>The mail server did not accept that user name and password</b>", 1},
        {send + "&-upload", body.substr(0, body.size() - 30),
         "\n<br>Error 3 returned from part_read while reading file data\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        TempDir data;
        ProgramRun run = web_request(c.query, c.body, data.path());
        run.env["CONTENT_LENGTH"] = std::to_string(body.size());
        serve_host(run, site, host);
        auto result = testing_support::run_zenmar(run);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        EXPECT_TRUE(holds_only_sessions(data.path())) << fs::directory_iterator(data.path())->path();
    }
}

// The limit is zenmar.txt's in the working directory, whether or not the request asks for the
// file's look with -title. A larger upload ends the request before any connection.
TEST(FormProgram, UploadLimitRefusesLargerFiles) {
    TempDir data;
    TempDir script_directory;
    const std::string host = testing_support::private_loopback_address();
    script_directory.write("zenmar.txt", "HOST " + host + "\nUPLOADLIMIT 10\n");
    const std::string query = "-cgi:-from:bob%40example.com&-to:ann%40example.com&-host:" + host + "&-upload";
    const std::string page_start = "Content-Type: text/html; charset=utf-8\n" + std::string(kPolicyLine) + "\n";
    struct Case {
        std::string cwd;
        std::string file_data;
        std::string page;  // after the header block: the whole page, or its start
        bool whole;
    } cases[] = {
        {script_directory.path(), std::string(11, 'x'), "<br>Upload refused: larger than 10 bytes\n", true},
        // Within the limit the request goes on, here to the login form (it carries no login);
        // the page ends the header block once more.
        {script_directory.path(), std::string(10, 'x'), "\n<html><head><title>", false},
        {data.path(), std::string(25 * 1024 * 1024 + 1, 'x'),
         "<br>Upload refused: larger than 26214400 bytes\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_data.size());
        ProgramRun run = web_request(query, upload_body(c.file_data), data.path());
        run.cwd = c.cwd;
        auto result = testing_support::run_zenmar(run);
        EXPECT_EQ(result.exit_code, 1);
        if (c.whole)
            EXPECT_EQ(result.out, page_start + c.page);
        else
            EXPECT_EQ(result.out.substr(0, page_start.size() + c.page.size()), page_start + c.page);
        EXPECT_TRUE(holds_only_sessions(data.path())) << fs::directory_iterator(data.path())->path();
    }
}

TEST(FormProgram, ReaderMessagesFollowTheHeaderBlock) {
    TempDir data;
    // With -post as well, only the multipart reader runs.
    const std::string body = "----a<b\r\nzenmar_to=x";
    auto result = testing_support::run_zenmar(web_request("-cgi:-post&-upload", body, data.path()));
    std::size_t header_end = result.out.find("\n\n");
    ASSERT_NE(header_end, std::string::npos) << result.out;
    const std::string message = "<br>Error parsing boundary declaration: ----a&lt;b\n";
    EXPECT_EQ(result.out.substr(header_end + 2, message.size()), message) << result.out;
    EXPECT_TRUE(holds_only_sessions(data.path()));
}

TEST(FormProgram, BodyLongerThanAnnounced) {
    TempDir data;
    std::string body = upload_body(std::string(5000, 'x'));
    ProgramRun run = web_request("-cgi:-upload", body, data.path());
    run.env["CONTENT_LENGTH"] = "3000";
    auto result = testing_support::run_zenmar(run);
    EXPECT_NE(result.out.find("\n\n<br>part_read: there is more data on stdin than CONTENT_LENGTH indicates.\n"
                              "<br>Error 3 returned from part_read while reading file data\n"),
              std::string::npos)
        << result.out;
    for (const auto& entry : fs::recursive_directory_iterator(data.path()))
        if (entry.path().parent_path().filename() != "zenmar.sessions") {
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
        }
}

// The web face always uses the "smtp" service: a scripted server accepting one message on
// port 25 of a loopback address of our own.
testing_support::ScriptedServer accepting_smtp_server(const std::string& host) {
    using namespace testing_support;
    return ScriptedServer({{send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 ok\r\n"),
                            answer("250 ok\r\n"), answer("354 go\r\n"), read_data(),
                            send("250 queued\r\n"), answer("221 bye\r\n")}},
                          host, 25);
}

// The login check before a web send: the user's mailbox on port 110 of the same address.
testing_support::ScriptedServer accepting_pop3_server(const std::string& host) {
    using namespace testing_support;
    return ScriptedServer({{send("+OK ready\r\n"), answer("+OK\r\n"), answer("+OK in\r\n"),
                            answer("+OK bye\r\n")}},
                          host, 110);
}

const char kPop3Login[] = "USER bob\r\nPASS secret\r\nQUIT\r\n";

TEST(FormProgram, ComposeFormSendsTheUploadAndRemovesIt) {
    // The compose form's request: fields, a file, -rm; the mail server is a scripted one.
    using namespace testing_support;
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 25";
    TempDir data;
    const std::string host = private_loopback_address();
    ScriptedServer server = accepting_smtp_server(host);
    ScriptedServer mailbox = accepting_pop3_server(host);
    const std::string body =
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"zenmar_user\"\r\n\r\nbob\r\n" +
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"zenmar_pass\"\r\n\r\nsecret\r\n" +
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"zenmar_to\"\r\n\r\nann@example.com\r\n" +
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"zenmar_host\"\r\n\r\n" + host + "\r\n" +
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"zenmar_subject\"\r\n\r\nPlans\r\n" +
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"zenmar_data\"\r\n\r\nSee the plan.\r\n" +
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"C:\\docs\\plan v2.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\nplan text\r\n" + kDeclaration + "--\r\n";
    ProgramRun run = web_request("-cgi:-from:bob%40example.com&-reply&-post&-upload&-rm&", body, data.path());
    TempDir site;
    serve_host(run, site, host);
    auto result = run_zenmar(run);
    ASSERT_TRUE(mailbox.wait()) << mailbox.failure() << result.out;
    ASSERT_TRUE(server.wait()) << server.failure() << result.out;
    EXPECT_EQ(mailbox.received(), kPop3Login);

    const std::string received = server.received();
    EXPECT_NE(received.find("RCPT TO: <ann@example.com>\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("Subject: Plans\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("\r\n\r\nSee the plan"), std::string::npos) << received;
    EXPECT_NE(received.find("filename=\"C__docs_plan_v2.txt\"\r\n\r\nplan text\r\n"), std::string::npos)
        << received;
    // The file went with the message, and its directory with the file.
    EXPECT_TRUE(holds_only_sessions(data.path())) << fs::directory_iterator(data.path())->path();
    EXPECT_EQ(received.find("secret"), std::string::npos) << received;
}

TEST(FormProgram, UrlEncodedFormIsMailed) {
    using namespace testing_support;
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 25";
    TempDir data;
    const std::string host = private_loopback_address();
    ScriptedServer server = accepting_smtp_server(host);
    ScriptedServer mailbox = accepting_pop3_server(host);
    const std::string body = "zenmar_user=bob&zenmar_pass=secret&zenmar_to=ann%40example.com&zenmar_host=" +
                             host + "&zenmar_subject=Hi+there&zenmar_data=Line+1&extra=2";
    ProgramRun run = web_request("-cgi:-from:bob%40example.com&-post&", body, data.path());
    TempDir site;
    serve_host(run, site, host);
    auto result = run_zenmar(run);
    ASSERT_TRUE(mailbox.wait()) << mailbox.failure() << result.out;
    ASSERT_TRUE(server.wait()) << server.failure() << result.out;
    EXPECT_EQ(mailbox.received(), kPop3Login);

    const std::string received = server.received();
    EXPECT_NE(received.find("RCPT TO: <ann@example.com>\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("Subject: Hi there\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("\r\n\r\nLine 1\r\nextra=3D2\r\n.\r\n"), std::string::npos) << received;
}

}  // namespace
