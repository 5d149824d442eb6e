// A POP3 server that sends more than anyone should hold: a huge attachment, a million tiny
// parts, a size announcement of a gigabyte, a text with no end in sight, a line with no end.
// The reader's memory stays bounded in every case (measured on the program itself); the
// attachment still comes out whole, a text beyond its ceiling is cut with a line that says so,
// and a message that cannot be read at all ends the run with a line and exit code 1, never
// an abort.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Under the address sanitizer the program's memory is mostly the sanitizer's own bookkeeping:
// the figures are shown, not held to the bounds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kBoundsHeld = false;
#else
constexpr bool kBoundsHeld = true;
#endif

// The dialogue up to RETR 1: greeting, USER, PASS, STAT, LIST 1 with the size announced, then
// the RETR reply with the message's header block.
Script dialogue(const std::string& listed_size, const std::string& headers) {
    return {send("+OK ready\r\n"),
            answer("+OK\r\n"),
            answer("+OK\r\n"),
            answer("+OK 1 1000\r\n"),
            answer("+OK 1 " + listed_size + "\r\n"),
            answer("+OK\r\n" + headers + "\r\n")};
}

Script then(Script script, const std::vector<Step>& more) {
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

const std::string kMixed = "Content-Type: multipart/mixed; boundary=\"b\"\r\n";

// A multipart message of `count` unnamed one-byte parts holding `byte`, announced as `listed`.
Script tiny_parts(const std::string& listed, char byte, std::size_t count) {
    return then(dialogue(listed, kMixed),
                {send_repeated(std::string("--b\r\nContent-Transfer-Encoding: 7bit\r\n\r\n") +
                                   byte + "\r\n",
                               count),
                 send("--b--\r\n.\r\n"), answer("+OK bye\r\n")});
}

// 76 base64 characters (57 bytes "zzz...") per line.
const std::string kBase64Line = std::string(76, 'e') + "\r\n";

struct Case {
    const char* name;
    Script server;
    std::vector<std::string> args;  // after the host, port and login
    int exit_code;
    std::vector<std::string> lines;  // each found in the output
    long peak_mib;                   // bound of the program's peak resident memory
    bool server_done = true;         // the server gets to the end of its script
};

// A plain message of `lines` lines of 98 't' (100 bytes a line on the wire).
Script long_text(std::size_t lines) {
    return then(dialogue("100", "Subject: long\r\n"),
                {send_repeated(std::string(98, 't') + "\r\n", lines), send(".\r\n"),
                 answer("+OK bye\r\n")});
}

std::vector<Case> cases(const std::string& saved) {
    const std::size_t big_lines = 200 * kMiB / kBase64Line.size();
    return {
        {"an attachment of 150 MB",
         then(dialogue("209715200", kMixed),
              {send("--b\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n"),
               send_repeated(kBase64Line, big_lines), send("--b--\r\n.\r\n"),
               answer("+OK bye\r\n")}),
         {"-extract"},
         0,
         {"Attachment: big.bin\n"},
         64},
        {"a million tiny parts",
         tiny_parts("45000000", 'x', 1000000),
         {"-extract"},
         0,
         {"\nx\nx\nx\n"},
         64},
        {"parts of a message announced as 1 GB",
         tiny_parts("1073741824", 'y', 50000),
         {"-extract"},
         0,
         {"\ny\ny\ny\n"},
         64},
        {"a text far beyond its ceiling",
         long_text(3 * kMiB),
         {},
         0,
         {"\n[The rest of this text was dropped: it is longer than 52428800 bytes]\n"},
         128},
        {"a text beyond the ceiling its run chose",
         long_text(1000),
         {"-maxtext:20000"},
         0,
         {"\n[The rest of this text was dropped: it is longer than 20000 bytes]\n"},
         128},
        {"a text far beyond its ceiling saved to a file",
         long_text(kMiB),
         {"-file:" + saved},
         0,
         {},
         32},
        {"a text far beyond its ceiling to be forwarded",
         long_text(kMiB),
         {"-relay:127.0.0.1"},
         1,
         {"Message 1 was not forwarded: it is longer than 52428800 bytes\n"},
         128,
         false},  // the run ends there, without a QUIT
        {"a line with no end",
         then(dialogue("100", "Subject: one line\r\n"),
              {send_repeated(std::string(1024, 'l'), 60 * 1024), read_to_close()}),
         {},
         1,
         {"Message 1 could not be read: a line of the message is longer than 52428800 bytes\n"},
         160,
         false},  // the program hangs up while the line is still coming
    };
}

TEST(HostileServer, MemoryStaysBoundedAndTheRunEndsCleanly) {
    const std::string user = "hostile";
    const TempDir home;  // the run's own extraction tree: HOME/.zenmar.tmp
#ifdef _WIN32
    // Windows names no home for the tree: it lies in the data directory, shared with every
    // other run, so what an earlier run left there goes first.
    const std::string extracted = platform::join_path(
        platform::join_path(platform::default_data_directory(), "zenmar.tmp"), "~" + user);
    std::error_code stale;
    std::filesystem::remove_all(extracted, stale);
#else
    const std::string extracted = home.file(".zenmar.tmp/~" + user);
#endif
    const std::string saved = home.file("saved.txt");
    for (const Case& c : cases(saved)) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.server, std::chrono::seconds(120));
        std::vector<std::string> args{"-host:127.0.0.1", "-port:" + server.port_text(),
                                      "-user:" + user, "-pass:pw"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run;
        run.args = args;
        run.env["HOME"] = home.path();
        run.unset_env = {"XDG_RUNTIME_DIR"};
        const ProgramResult r = run_zenmar(run);
        const bool server_done = server.wait();
        if (c.server_done) {
            EXPECT_TRUE(server_done) << server.failure();
        }
        EXPECT_EQ(r.exit_code, c.exit_code);
        for (const std::string& line : c.lines) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out.substr(0, 500);
        }
        if (kBoundsHeld) {
            EXPECT_LT(r.peak_rss_kb, c.peak_mib * 1024);
        }
        std::printf("[ figures  ] %s: peak %ld KiB, %.1f s\n", c.name, r.peak_rss_kb,
                    r.seconds);
    }
    // The saved message has every byte: its text and a line end.
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(saved, error), kMiB * 99 + 1);
    // The attachment came out whole, and no passing file stayed behind.
    EXPECT_EQ(std::filesystem::file_size(extracted + "/big.bin", error),
              200 * kMiB / kBase64Line.size() * 57);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(extracted, error)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
#ifdef _WIN32
    std::filesystem::remove_all(extracted, error);
#endif
}

}  // namespace
