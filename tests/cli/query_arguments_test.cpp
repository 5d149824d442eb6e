// A CGI run that a web server starts without arguments, the query in QUERY_STRING alone: the
// program takes the query's words as its arguments, and the request runs as under a server
// that passes them itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_zenmar;
using testing_support::TempDir;

// A run as a web server makes it; `args` empty: the query in QUERY_STRING alone.
ProgramResult cgi_run(const TempDir& data, const std::vector<std::string>& args,
                      const std::string& query) {
    ProgramRun run;
    run.args = args;
    run.env = {{"GATEWAY_INTERFACE", "CGI/1.1"}, {"REQUEST_METHOD", "GET"},
               {"QUERY_STRING", query}, {"ZENMAR_PATH", data.path()}};
    run.cwd = data.path();
    run.close_stdin = true;
    return run_zenmar(run);
}

struct SameCase {
    std::string query;              // as the browser sent it
    std::vector<std::string> args;  // as a server that splits the query passes it
};

void expect_same_run(const SameCase& c) {
    TempDir data;
    const ProgramResult by_query = cgi_run(data, {}, c.query);
    const ProgramResult by_args = cgi_run(data, c.args, "");
    EXPECT_EQ(by_query.out, by_args.out) << c.query;
    EXPECT_EQ(by_query.exit_code, by_args.exit_code) << c.query;
    EXPECT_NE(by_query.out.find("Content-Type: text/html"), std::string::npos) << by_query.out;
}

TEST(CgiQueryArguments, QueryStringRunsAsTheSameArgumentsWould) {
    const std::vector<SameCase> cases = {
        {"-cgi:-html&-br", {"-cgi:-html&-br"}},
        {"-cgi:-host:mail+gw&-html&-bogus", {"-cgi:-host:mail", "gw&-html&-bogus"}},
        {"-cgi:-html&-s:a%2Bb&%2Dodd", {"-cgi:-html&-s:a+b&-odd"}},
        {"-cgi:-html&-a:x", {"-cgi:-html&-a:x"}},
    };
    for (const SameCase& c : cases) expect_same_run(c);
}

TEST(CgiQueryArguments, AnOverlongQueryIsRefusedEitherWay) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows command line holds at most 32767 characters: the query as "
                    "arguments never reaches the program whole";
#endif
    expect_same_run({"-cgi:-s:" + std::string(70000, 'x'), {"-cgi:-s:" + std::string(70000, 'x')}});
}

TEST(CgiQueryArguments, ArgumentsGivenWinOverTheQueryString) {
    TempDir data;
    const ProgramResult r = cgi_run(data, {"-cgi:-html"}, "-cgi:-html&-bogus");
    EXPECT_EQ(r.out.find("bogus"), std::string::npos) << r.out;
}

TEST(CgiQueryArguments, QueriesGivingNoWebRequestGetTheUsageText) {
    TempDir data;
    const std::string log = data.file("hijacked.log");
    const std::vector<std::string> queries = {
        "",
        "-cgi:-html&-to=x",                            // a form's fields
        "-cgi:-html&-s:%zz",                           // a word that cannot be made
        "-cgi:-html&-s:%00",
        "-nomsg+-log:" + log,                          // command-line options
        "%2Dnomsg+-from:a@b+-to:c@d+-log:" + log,
    };
    for (const std::string& query : queries) {
        const ProgramResult r = cgi_run(data, {}, query);
        EXPECT_EQ(r.exit_code, 1) << query;
        EXPECT_EQ(r.out.rfind("Usage: zenmar", 0), 0u) << query << "\n" << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(log));
}

// A server that passes the query's words as arguments itself: words that are no web request
// are not acted on either, while a site's own script may still run the program with arguments
// of its own.
TEST(CgiQueryArguments, QueryWordsPassedAsArgumentsDriveNoCommandLineRun) {
    TempDir data;
    const std::string log = data.file("hijacked.log");
    const ProgramResult passed =
        cgi_run(data, {"-nomsg", "-from:a@b", "-log:" + log}, "-nomsg+-from:a%40b+-log:" + log);
    EXPECT_EQ(passed.exit_code, 1);
    EXPECT_EQ(passed.out.rfind("Usage: zenmar", 0), 0u) << passed.out;
    EXPECT_FALSE(std::filesystem::exists(log));

    const std::string own_log = data.file("own.log");
    const ProgramResult own =
        cgi_run(data, {"-nomsg", "-from:a@b", "-host:127.0.0.1", "-port:1", "-log:" + own_log},
                "page=2");
    EXPECT_EQ(own.exit_code, 1);  // nothing listens on port 1
    EXPECT_TRUE(std::filesystem::exists(own_log));
}

TEST(CgiQueryArguments, QueryStringOutsideACgiRunIsNoArgument) {
    ProgramRun run;
    run.env = {{"QUERY_STRING", "-cgi:-html"}};
    run.unset_env = {"GATEWAY_INTERFACE"};
    const ProgramResult r = run_zenmar(run);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.rfind("Usage: zenmar", 0), 0u) << r.out;
}

}  // namespace
