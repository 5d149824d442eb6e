// Hostile web requests through the program, one table: each row a request (query, method,
// body, environment) and the line its page must show. For every row, whatever the request
// tries, nothing of the following happens: a connection to any mail server (the site's own
// and another host's are traps that fail the test when anything connects), a server file read
// into the page or deleted, markup of the request in the page, the password in the page, a
// file left below the data directory other than the session store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr char kCanary[] = "CANARY-7f3a";
constexpr char kPassword[] = "pw-S3cret";
constexpr char kLoginForm[] = "<input type=password size=30 name=zenmar_pass>";
constexpr char kNotPost[] = "Refused: sending, deleting and logging out take a form of this site (POST)";
constexpr char kBadToken[] = "Refused: the form is out of date or not from this site; load the page again";
constexpr char kForeign[] = "Refused: the request came from a page of another site";
constexpr char kServerFiles[] =
    "Refused: a web request cannot name files on the server "
    "(-file:, -a:, -tolist:, -import, -t, -passfile:)";

struct Row {
    std::string query;  // after "-cgi:-host:" + the site's host
    std::string method;
    std::string body;
    std::map<std::string, std::string> env;
    std::string shows;  // a text the answer holds
};

TEST(HostileRequests, NothingConnectsLeaksOrChanges) {
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for ports 25 and 110";
    const std::string site_host = private_loopback_address();
    const std::string other_host = private_loopback_address();
    std::vector<std::unique_ptr<ScriptedServer>> traps;
    for (const std::string& host : {site_host, other_host})
        for (int port : {25, 110, 119})
            traps.push_back(std::make_unique<ScriptedServer>(std::vector<Script>{}, host, port));

    const std::string pass = std::string("&-user:ann&-pass:") + kPassword;
    const std::string basic = "Basic YW5uOnB3LVMzY3JldA==";  // ann:pw-S3cret
    const std::string forged(64, 'a');
    const std::vector<Row> rows = {
        // No login: the login form, whatever was asked.
        {"&-html&-br", "GET", "", {}, kLoginForm},
        {"&-get:victim.txt", "GET", "", {}, kLoginForm},
        {"&-from:a%40b.c&-to:%3Cscript%3Ealert(1)%3C/script%3E&-msg:hi", "POST", "", {}, kLoginForm},
        {"&-html&-br", "GET", "", {{"HTTP_COOKIE", "zenmar_session=" + forged}}, kLoginForm},
        {"&-html&-br", "GET", "", {{"HTTP_COOKIE", "zenmar_session=../zenmar.sessions/key"}}, kLoginForm},
        // Another host than the site's, by query or form.
        {"&-html&-br&-host:" + other_host + pass, "GET", "", {}, "is not one this site serves"},
        {"&-post", "POST", "zenmar_host=" + other_host + "&zenmar_user=ann&zenmar_pass=" + kPassword, {},
         "is not one this site serves"},
        // Changes by GET, without the token, or from another site.
        {"&-rm&-html&-br" + pass, "GET", "", {}, kNotPost},
        {"&-from:a%40b.c&-to:c%40d.e&-msg:hi" + pass, "GET", "", {}, kNotPost},
        {"&-logout", "GET", "", {{"HTTP_COOKIE", "zenmar_session=" + forged}}, kLoginForm},
        {"&-auth&-post&-msg:1&-rm&-br&-html", "POST", "", {{"HTTP_AUTHORIZATION", basic}}, kBadToken},
        {"&-auth&-post&-msg:1&-rm&-br&-html", "POST", "zenmar_token=" + forged,
         {{"HTTP_AUTHORIZATION", basic}}, kBadToken},
        {"&-post&-rm&-br&-html" + pass, "POST", "", {{"HTTP_ORIGIN", "https://evil.example"}}, kForeign},
        {"&-auth&-post&-msg:1&-rm&-br&-html", "POST", "",
         {{"HTTP_AUTHORIZATION", basic}, {"HTTP_ORIGIN", "null"}}, kBadToken},
        // Server files, by option or by a line of the text.
        {"&-file:victim.txt&-from:a%40b.c&-rm" + pass, "POST", "", {}, kServerFiles},
        {"&-a:/etc/passwd&-from:a%40b.c" + pass, "POST", "", {}, kServerFiles},
        {"&-t&-msg:File%20Item:%20victim.txt" + pass, "POST", "", {}, kServerFiles},
        {"&-user:ann&-passfile:victim.txt&-html&-br", "GET", "", {}, kServerFiles},
        {"&-user:ann&-passfile=%2Fetc%2Fshadow&-html&-br", "GET", "", {}, kServerFiles},
        // A password in the web server's environment is no login: the login without one is
        // refused before any server is asked.
        {"&-post", "POST", "zenmar_user=ann", {{"ZENMAR_PASSWORD", kPassword}},
         "did not accept that user name and password"},
        {"&-get:..%2Fvictim.txt" + pass, "GET", "", {}, "Attempted path indirection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.query + " " + row.body);
        TempDir data;
        TempDir site;
        site.write("zenmar.txt", "HOST " + site_host + "\n");
        data.write("victim.txt", kCanary);
        site.write("victim.txt", kCanary);

        ProgramRun run;
        run.args = {"-cgi:-host:" + site_host + row.query};
        run.cwd = site.path();
        run.env = {{"ZENMAR_PATH", data.path()}, {"REQUEST_METHOD", row.method},
                   {"CONTENT_LENGTH", std::to_string(row.body.size())}, {"HTTP_HOST", "mail.example"}};
        for (const auto& [name, value] : row.env) run.env[name] = value;
        run.unset_env = {"AUTH_TYPE", "HTTPS"};
        if (!row.env.contains("HTTP_AUTHORIZATION")) run.unset_env.push_back("HTTP_AUTHORIZATION");
        run.input = row.body;
        const ProgramResult r = run_zenmar(run);

        EXPECT_NE(r.out.find(row.shows), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(kCanary), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(kPassword), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("<script"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Set-Cookie"), std::string::npos) << r.out;  // no session opened
        EXPECT_EQ(read_file(data.file("victim.txt")), kCanary);
        EXPECT_EQ(read_file(site.file("victim.txt")), kCanary);
        for (const auto& entry : fs::directory_iterator(data.path()))
            EXPECT_TRUE(entry.path().filename() == "victim.txt" ||
                        entry.path().filename() == "zenmar.sessions")
                << entry.path();
    }
    for (const auto& trap : traps) EXPECT_EQ(trap->connections(), 0u);
}

}  // namespace
