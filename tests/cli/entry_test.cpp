// The program as a user runs it: usage text, exit codes, log file.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/usage.h"
#include "support/run_program.h"

using testing_support::run_zenmar;

namespace {

const std::string usage_text =
    "Usage: zenmar [-v] [ -cgi:query | [-host:server] [-port:smtp|nntp] [-to:\"address[,...]\" | "
    "-tolist:filename] [-cc:\"address[,...]\"] -from:\"address\" [-verify] [-s:\"subject\"] [-import] "
    "[-t] [-file:filename] [-rm] [-nomsg | -msg:\"text\"] [-cnt:number] [-log:filename] [-binary] "
    "[-html] [-news -noarchive] [-raw] [-a:filename ...] [-dir:dirname] ]\n"
    "Usage: zenmar [-v] [ -cgi:query | [-host:server] [-port:pop3] [[-user:userid -pass:password] | "
    "-auth] [-masq:\"username\"] [-relay:hostname] [-to:\"address\"] [-file:filename] [-extract] "
    "[-msg:nbr] [-reply] [-br] [-rm] [-every:mins] [-log:filename] [-html [-title] [-get:name]] ]\n";

TEST(Entry, NoArgumentsPrintsTheTwoUsageLinesAndFails) {
    auto r = run_zenmar(std::vector<std::string>{});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, usage_text);
    EXPECT_EQ(r.err, "");
}

TEST(Entry, UnknownArgumentsLeaveStandardOutputAlone) {
    // Nothing names a sender, a mailbox or a batch: the sender stops for want of a sender.
    auto r = run_zenmar({"-bogus", "--help", "-nomsg"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.find("Usage"), std::string::npos);
    EXPECT_EQ(r.out.find("bogus"), std::string::npos);
}

TEST(Entry, LogFileCollectsTheOutputOfEveryRun) {
    testing_support::TempDir dir;
    const std::string log = dir.file("run.log");
    auto first = run_zenmar({"-nomsg", "-log:" + log});
    auto second = run_zenmar({"-nomsg", "-log:" + log});
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(first.exit_code, 1);
    const std::string logged = dir.read("run.log");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.size() % 2, 0u);
    EXPECT_EQ(logged.substr(0, logged.size() / 2), logged.substr(logged.size() / 2));
}

}  // namespace

namespace {

TEST(Entry, WebRequestArgumentsNeverActAsCommandLineOptions) {
    // A web server splits a query at '+' into arguments; a piece that looks like a command-line
    // option must not name a server file to log to, attach or read.
    testing_support::TempDir dir;
    const std::string log = dir.file("hijacked.log");
    auto r = run_zenmar({"-cgi:-nomsg&-s:x", "-log:" + log, "-v"});
    EXPECT_FALSE(std::ifstream(log).good()) << r.out;
    EXPECT_EQ(r.out.find("Connected"), std::string::npos);
    EXPECT_NE(r.out.find("Content-Type: text/html; charset=utf-8\n"), std::string::npos) << r.out;
}

}  // namespace
