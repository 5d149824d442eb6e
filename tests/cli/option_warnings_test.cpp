// Arguments that match no option: a warning on standard error for each, the run otherwise
// exactly as without them.
#include <gtest/gtest.h>

#include "cli/option_warnings.h"
#include "support/run_program.h"

using testing_support::ProgramRun;
using testing_support::run_zenmar;

namespace {

TEST(OptionWarnings, NearestOptionByNameLetterCaseAside) {
    const struct {
        const char* arg;
        const char* nearest;  // "" when none is close
    } cases[] = {
        {"-sbj:x", "-s:"},            // letters left out
        {"-form:a@example.org", "-from:"},  // two letters swapped
        {"-HOST:mail", "-host:"},     // letter case
        {"-timeouts:5", "-timeout:"}, // one letter too many
        {"-tolist2:f", "-tolist:"},
        {"-bcc:x@example.org", "-cc:"},
        {"-nomsg:x", "-nomsg"},       // a switch given a value
        {"-s", "-s:"},                // an option given without its colon
        {"-attach:f", "-a:"},         // a word the option abbreviates
        {"-password:x", "-pass:"},
        {"-verbose", "-v"},
        {"host:mail", "-host:"},      // the dash left out
        {"-x", ""},                   // a single letter like no option's
        {"-ERR", ""},                 // two edits away from -br, but from its first letter on
        {"-qqqqqqqq", ""},
        {"-message-of-the-day:x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_option(c.arg), c.nearest) << c.arg;
}

// A send that fails the same way every time, without a network: nothing listens on port 1.
const std::vector<std::string> refused_send = {
    "-host:127.0.0.1", "-port:1", "-from:a@example.org", "-to:b@example.org", "-s:Hi",
    "-nomsg", "-v", "-connecttimeout:5"};

TEST(OptionWarnings, EachUnknownArgumentIsNamedOnStandardErrorAndChangesNothingElse) {
    const auto plain = run_zenmar(refused_send);
    ASSERT_NE(plain.out, "");
    ASSERT_EQ(plain.err.find("unknown"), std::string::npos) << plain.err;

    const struct {
        std::vector<std::string> extra;
        std::string warnings;
    } cases[] = {
        {{"-sbj:x"}, "zenmar: unknown option -sbj:x (did you mean -s:?)\n"},
        // Would have sent to another host, had it been taken.
        {{"-HOST:mail.example.com"}, "zenmar: unknown option -HOST:mail.example.com (did you mean -host:?)\n"},
        {{"foo", "-qqqqqqqq"}, "zenmar: unknown option foo\nzenmar: unknown option -qqqqqqqq\n"},
        {{"-s:", "Hello"},
         "zenmar: unknown option Hello (the value of -s:? write it without a blank: -s:Hello)\n"},
        {{"-auth", "-get:report.pdf"},
         "zenmar: -auth is an option of the web face's query (-cgi:...) only; ignored\n"
         "zenmar: -get:report.pdf is an option of the web face's query (-cgi:...) only; ignored\n"},
        // A number option whose value has no number is read as 0: -use_mime: would drop MIME.
        {{"-timeout:abc", "-use_mime:", "-replytimeout:30s", "-maxtext:+4096"},
         "zenmar: the value of -timeout:abc is not a number (read as 0)\n"
         "zenmar: the value of -use_mime: is not a number (read as 0)\n"},
        {{"--help", "-cgi:-br"},
         "zenmar: --help is taken only as the first argument; ignored\n"
         "zenmar: -cgi:-br is taken only as the first argument (the web face's query); ignored\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = refused_send;
        args.insert(args.begin() + 2, c.extra.begin(), c.extra.end());
        const auto r = run_zenmar(args);
        EXPECT_EQ(r.exit_code, plain.exit_code) << c.extra[0];
        EXPECT_EQ(r.out, plain.out) << c.extra[0];
        // The warnings come first, before anything the run itself has to say.
        EXPECT_EQ(r.err, c.warnings + plain.err) << c.extra[0];
    }
}

// -msg: is a message number only after -user:; before it, a reader run would quietly show
// every message.
TEST(OptionWarnings, AMessageNumberBeforeTheUserNameIsNamed) {
    const struct {
        std::vector<std::string> args;
        std::string warning;
    } cases[] = {
        {{"-msg:3", "-user:ann"},
         "zenmar: -msg:3 before -user: is a message text, not a message number; write -user: "
         "first\n"},
        {{"-user:ann", "-msg:3"}, ""},
        // A send: the text is the message's.
        {{"-msg:3", "-user:ann", "-from:a@example.org", "-to:b@example.org"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-host:127.0.0.1", "-port:1", "-pass:x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_zenmar(args);
        EXPECT_EQ(r.exit_code, 1) << c.args[0];
        EXPECT_TRUE(r.err.starts_with(c.warning + "zenmar: connection refused")) << r.err;
    }
}

TEST(OptionWarnings, AWebRequestsWordsAreNotCommandLineOptions) {
    testing_support::TempDir data;
    ProgramRun run;
    run.args = {"-cgi:-br&-sbj:x", "-auth", "-bogus", "more+words"};
    run.env = {{"ZENMAR_PATH", data.path()}, {"GATEWAY_INTERFACE", "CGI/1.1"}};
    run.cwd = data.path();
    const auto r = run_zenmar(run);
    EXPECT_NE(r.out.find("Content-Type: text/html"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("option"), std::string::npos) << r.err;
}

}  // namespace
