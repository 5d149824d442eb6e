// Requests sized to hurt, through the program: every one is answered in bounded time and
// memory, and one beyond a limit of the request gets the header block and its one refusal
// line, exit code 1. The inputs just within the limits are the largest a request can bring;
// work that grew with the square of them would take minutes and gigabytes here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scripted_server.h"
#include "web/request_limits.h"
#include "multipart_bodies.h"
#include "web_fixture.h"

namespace {

using namespace testing_support;

constexpr double kSecondsBound = 10;          // the linear runs take well under a second
constexpr long kPeakRssBoundKb = 256 * 1024;  // they stay near 10 MB

// A body of `count` fields of the same length, `size` bytes in all ('&' between them).
std::string fields_body(std::size_t count, std::size_t size) {
    const std::size_t each = (size - (count - 1)) / count;
    std::string body;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) body += '&';
        body += "f=" + std::string(each - 2, 'x');
    }
    return body;
}

// A multipart form of `count` text fields of `lines` lines of 100 bytes each, and the closing
// line.
std::string multipart_fields(std::size_t count, std::size_t lines) {
    std::string value;
    for (std::size_t i = 0; i < lines; ++i) value += std::string(98, 'x') + "\r\n";
    std::string body;
    for (std::size_t i = 0; i < count; ++i) body += multipart_bodies::field_part("f", value);
    return body + multipart_bodies::closing();
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

struct Row {
    std::string what;
    std::string query;    // after "-cgi:"
    std::string body;     // with -post in the query
    std::string refusal;  // the page's only line; "" when the request goes on (the login form)
};

// Runs each row through the program with the site's zenmar.txt naming `host`.
void expect_bounded_or_refused(const std::vector<Row>& rows) {
    const std::string host = private_loopback_address();
    const std::string header_block = "Content-Type: text/html; charset=utf-8\n" + std::string(web_testing::kPolicyLine) + "\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir data;
        TempDir site;
        site.write("zenmar.txt", "HOST " + host + "\n");
        ProgramRun run;
        run.args = {"-cgi:" + row.query};
        run.cwd = site.path();
        run.env = {{"ZENMAR_PATH", data.path()}, {"REQUEST_METHOD", "POST"},
                   {"CONTENT_LENGTH", std::to_string(row.body.size())}};
        run.unset_env = {"AUTH_TYPE", "HTTP_AUTHORIZATION", "HTTP_COOKIE", "HTTP_ORIGIN"};
        run.input = row.body;
        const ProgramResult r = run_zenmar(run);

        EXPECT_LT(r.seconds, kSecondsBound);
        EXPECT_LT(r.peak_rss_kb, kPeakRssBoundKb);
        if (!row.refusal.empty()) {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, header_block + row.refusal + "\n");
        } else {
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_NE(r.out.find("name=zenmar_pass>"), std::string::npos) << r.out.substr(0, 2000);
        }
    }
}

TEST(RequestLimits, HostileQueriesAreBoundedOrRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows command line holds at most 32767 characters: a query of 64 KB "
                    "never reaches the program whole";
#endif
    const std::size_t room = kMaxQueryBytes - std::string("-cgi:").size();
    std::string many_items;
    while (many_items.size() + 2 <= room) many_items += "&-";
    expect_bounded_or_refused({
        {"a query of dashes", std::string(room, '-'), "", ""},
        {"a query of empty items", many_items, "", ""},
        {"a value of dashes", "-s:" + std::string(room - 3, '-'), "", ""},
        {"a query one byte too long", std::string(room + 1, '-'), "", kQueryTooLong},
    });
}

TEST(RequestLimits, HostileBodiesAreBoundedOrRefused) {
    expect_bounded_or_refused({
        {"a body of the most fields", "-post", fields_body(kMaxFormFields, kMaxEncodedFormBytes), ""},
        {"a body of escapes", "-post", "zenmar_data=" + repeated("%41", 300000), ""},
        {"a body one byte too large", "-post", std::string(kMaxEncodedFormBytes + 1, 'x'), kFormTooLarge},
        {"a body of one field too many", "-post", fields_body(kMaxFormFields + 1, 20000), kTooManyFormFields},
        {"a body of separators", "-post", std::string(kMaxEncodedFormBytes, '&'), kTooManyFormFields},
        {"a multipart form of the most fields", "-upload", multipart_fields(kMaxFormFields, 10),
         ""},
        {"a multipart form of one field too many", "-upload",
         multipart_fields(kMaxFormFields + 1, 1), "<br>" + std::string(kTooManyFormFields)},
        {"a multipart field too large", "-upload", multipart_fields(1, kMaxEncodedFormBytes / 90),
         "<br>" + std::string(kFieldsTooLarge)},
    });
}

}  // namespace
