// A web request ends within the site's time limit (TIMELIMIT in zenmar.txt) whatever its mail
// server does: here one that accepts the connection and never says a word, far longer than
// the limit and than the web server would wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

using namespace testing_support;

TEST(RequestTimeLimit, ASilentMailServerCannotHoldTheRequest) {
    if (!can_listen_on_standard_ports()) GTEST_SKIP() << "needs root for port 110";
    const std::string host = private_loopback_address();
    ScriptedServer pop3(std::vector<Script>{{pause(std::chrono::milliseconds(2000))}}, host, 110);
    TempDir data;
    TempDir site;
    site.write("zenmar.txt", "HOST " + host + "\nTIMELIMIT 1\n");

    ProgramRun run;
    run.args = {"-cgi:-html&-br&-user:ann&-pass:secret"};
    run.cwd = site.path();
    run.env = {{"ZENMAR_PATH", data.path()}, {"REQUEST_METHOD", "GET"}, {"HTTP_HOST", "mail.example"}};
    run.unset_env = {"AUTH_TYPE", "HTTPS", "HTTP_AUTHORIZATION"};
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = run_zenmar(run);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\nTimed out: the request took longer than 1 seconds\n"), std::string::npos)
        << r.out;
    EXPECT_GE(took.count(), 0.9);
    EXPECT_LT(took.count(), 3.0);
    EXPECT_EQ(pop3.connections(), 1u);
}

}  // namespace
