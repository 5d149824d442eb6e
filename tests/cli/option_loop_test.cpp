/*
 * Feeds argument lists to read_options() and checks the RunOptions it fills, without starting the
 * program or connecting anywhere. Most tests are tables: a row holds the arguments, a way to pick
 * out one or more fields, and the expected value, and read() turns the arguments into a fresh
 * RunOptions for it. The verbose switch lies outside RunOptions in a global, so its test sets and
 * restores that itself. The attachment tests need real files and make them in a temporary
 * directory.
 */
#include "cli/option_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/verbose.h"
#include "support/run_program.h"

namespace {

// Builds argc and argv as main() would get them, with the program name in front. The pointers
// refer to the strings in args, which outlive the call. No null pointer closes the array, so the
// count is the only mark of its end.
RunOptions read(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"zenmar"};
    for (const auto& a : args) argv.push_back(a.c_str());
    RunOptions s;
    read_options(static_cast<int>(argv.size()), argv.data(), s);
    return s;
}

// Hands back a field as a std::string of its own, so that the + chains in the table join strings.
std::string text(const std::string& v) { return v; }

struct TextCase {
    std::vector<std::string> args;
    // A function rather than a pointer to a member, so that one row can join several fields and
    // show what an option leaves alone: "C,D|" says that -cc: filled cc and left to empty.
    std::function<std::string(const RunOptions&)> field;
    std::string expected;
};

TEST(OptionLoop, TextFieldsTakeTheirValuesAsTheTableSays) {
    const std::vector<TextCase> cases = {
        {{"-host:mail.example.org"}, [](auto& s) { return text(s.host); }, "mail.example.org"},
        {{}, [](auto& s) { return text(s.host); }, "localhost"},
        {{"-to:A", "-to:B"}, [](auto& s) { return text(s.to); }, "A,B"},
        {{"-to:A", "-to:B"}, [](auto& s) { return text(s.relay_to); }, "A,B"},
        {{"-cc:C", "-cc:D"}, [](auto& s) { return text(s.cc) + "|" + text(s.to); }, "C,D|"},
        {{"-to:\"a@b.c\""}, [](auto& s) { return text(s.to); }, "\"a@b.c"},
        {{"-to:x\"y\""}, [](auto& s) { return text(s.to); }, "x\"y"},
        {{"-from:a@b.c", "-from:d@e.f\""}, [](auto& s) { return text(s.from); }, "d@e.f"},
        {{"-s:\"Hello \"world\"\""}, [](auto& s) { return text(s.subject); }, "Hello world"},
        {{"-s:one", "-s:two"}, [](auto& s) { return text(s.subject); }, "two"},
        {{"-masq:\"ann\""}, [](auto& s) { return text(s.masquerade); }, "ann"},
        {{"-msg:\"hi there\""}, [](auto& s) { return text(s.text); }, "hi there"},
        {{"-msg:3", "-user:ann"}, [](auto& s) { return text(s.text); }, "3"},
        {{"-port:2525"}, [](auto& s) { return text(s.smtp_service) + text(s.nntp_service) + text(s.pop3_service); },
         "252525252525"},
        {{}, [](auto& s) { return text(s.smtp_service) + "," + text(s.nntp_service) + "," + text(s.pop3_service); },
         "smtp,nntp,pop3"},
        {{"-tolist:list.txt", "-log:run.log", "-file:msg.txt"},
         [](auto& s) { return text(s.recipient_file) + text(s.log_file) + text(s.file); }, "list.txtrun.logmsg.txt"},
        {{"-user:ann", "-pass:secret"}, [](auto& s) { return text(s.user) + ":" + text(s.password); }, "ann:secret"},
        {{"-relay:relay.example"}, [](auto& s) { return text(s.relay); }, "relay.example"},
        // -log: and -login: share their first letters; each takes only its own.
        {{"-login:ann@example.com", "-log:run.log"},
         [](auto& s) { return text(s.login) + "|" + text(s.log_file) + "|" + text(s.user); },
         "ann@example.com|run.log|"},
        // -tolist: is tested after -to:, and -to: takes every argument that starts with it.
        {{"-tolist:x"}, [](auto& s) { return text(s.to) + "|" + text(s.recipient_file); }, "|x"},
        {{"-HOST:x", "-hostx", "host:y"}, [](auto& s) { return text(s.host); }, "localhost"},
    };
    for (const auto& c : cases) {
        RunOptions s = read(c.args);
        // The arguments are printed because an expected value does not identify its row:
        // "localhost", for one, is expected twice.
        EXPECT_EQ(c.field(s), c.expected) << "args: " << ::testing::PrintToString(c.args);
    }
}

struct NumberCase {
    std::vector<std::string> args;
    // The result is narrowed to 32 bits, so a sum or a cast in a row has to stay within
    // 2147483647. Rows pack several switches into decimal digits: mime_headers * 10 + map_8bit is
    // 11 when both are on.
    std::function<std::int32_t(const RunOptions&)> field;
    std::int32_t expected;
};

TEST(OptionLoop, SwitchesAndNumbers) {
    // Text without a number reads as 0 and a limit then applies: -bufsiz:abc gives the least size,
    // 64, and not the default 512. Leading blanks and trailing letters are passed over, so "
    // 15min" is 15, and a number too large stops at 2147483647. For the time limits 0 means the
    // default. The sums rest on defaults of 30000 to connect and 60000 each to reply and send:
    // -connecttimeout:7 gives 7000 + 60000 + 60000 = 127000, and -replytimeout:9 gives 30000 +
    // 9000 + 60000 = 99000.
    const std::vector<NumberCase> cases = {
        {{}, [](auto& s) { return s.buffer_size; }, 512},
        {{"-bufsiz:4096"}, [](auto& s) { return s.buffer_size; }, 4096},
        {{"-bufsiz:0"}, [](auto& s) { return s.buffer_size; }, 64},
        {{"-bufsiz:-5"}, [](auto& s) { return s.buffer_size; }, 64},
        {{"-bufsiz:abc"}, [](auto& s) { return s.buffer_size; }, 64},
        {{"-every:-3"}, [](auto& s) { return s.every_minutes; }, 0},
        {{"-every: 15min"}, [](auto& s) { return s.every_minutes; }, 15},
        {{"-cnt:+3"}, [](auto& s) { return s.copies; }, 3},
        {{"-cnt:x"}, [](auto& s) { return s.copies; }, 0},
        {{"-cnt:99999999999"}, [](auto& s) { return s.copies; }, 2147483647},
        {{"-use_mime:0", "-map_8bit:0"}, [](auto& s) { return s.mime_headers * 10 + s.map_8bit; }, 0},
        {{}, [](auto& s) { return s.mime_headers * 10 + s.map_8bit; }, 11},
        {{"-user:ann", "-msg:3"}, [](auto& s) { return s.first_message * 10 + s.last_message; }, 33},
        {{}, [](auto& s) { return s.last_message; }, 2147483647},
        {{"-msg:3", "-user:ann"}, [](auto& s) { return s.first_message; }, 1},
        {{"-msg:"}, [](auto& s) { return s.no_text; }, 1},
        {{"-relay:r"}, [](auto& s) { return s.raw * 100 + s.brief * 10 + s.headers_from_text; }, 111},
        {{"-t"}, [](auto& s) { return s.headers_from_text; }, 1},
        {{"-to"}, [](auto& s) { return s.headers_from_text; }, 0},
        {{"-rm", "-extract", "-nomsg", "-import", "-binary"},
         [](auto& s) { return s.remove + s.extract + s.no_text + s.import_batch + s.binary_attachments; }, 5},
        {{"-html", "-noarchive", "-verify", "-raw", "-br"},
         [](auto& s) { return s.html + s.no_archive + s.verify_sender + s.raw + s.brief; }, 5},
        {{"-rmx", "-htmlx", "-b"}, [](auto& s) { return s.remove + s.html + s.brief; }, 0},
        {{"-news"}, [](auto& s) { return s.news; }, 1},
        {{"-xoauth2", "-plainauth"}, [](auto& s) { return s.xoauth2 * 10 + s.plain_auth; }, 11},
        {{"-xoauth2x", "-plainauth:1"}, [](auto& s) { return s.xoauth2 * 10 + s.plain_auth; }, 0},
        {{"-timeout:5"}, [](auto& s) { return s.limits.connect_ms + s.limits.reply_ms + s.limits.send_ms; }, 15000},
        {{"-timeout:5"}, [](auto& s) { return s.limits.message_ms; }, 600000},
        {{"-timeout:0"}, [](auto& s) { return s.limits.reply_ms; }, 60000},
        {{"-timeout:5"},
         [](auto& s) { return s.limits.send_named * 10 + (s.limits.reply_waits != 0); }, 10},
        {{}, [](auto& s) { return s.limits.send_named; }, 0},
        // Each limit of its own; the last option that sets one wins.
        {{"-connecttimeout:7"},
         [](auto& s) { return s.limits.connect_ms + s.limits.reply_ms + s.limits.send_ms; }, 127000},
        {{"-timeout:5", "-connecttimeout:20"}, [](auto& s) { return s.limits.connect_ms; }, 20000},
        {{"-connecttimeout:20", "-timeout:5"}, [](auto& s) { return s.limits.connect_ms; }, 5000},
        {{"-connecttimeout:0"}, [](auto& s) { return s.limits.connect_ms; }, 30000},
        {{"-replytimeout:9"},
         [](auto& s) { return s.limits.connect_ms + s.limits.reply_ms + s.limits.send_ms; }, 99000},
        {{"-replytimeout:9"}, [](auto& s) { return s.limits.reply_waits * 10 + s.limits.send_named; }, 90},
        {{"-replytimeout:x"}, [](auto& s) { return s.limits.reply_waits; }, 0},
        {{"-maxtext:1000"}, [](auto& s) { return static_cast<long long>(s.text_ceiling); }, 1000},
        {{"-maxtext:x"}, [](auto& s) { return static_cast<long long>(s.text_ceiling); }, 52428800},
    };
    for (const auto& c : cases) {
        RunOptions s = read(c.args);
        EXPECT_EQ(c.field(s), c.expected) << "args: " << ::testing::PrintToString(c.args);
    }
}

TEST(OptionLoop, VerboseIsTheProgramWideSwitch) {
    // The switch is a global that outlives each read(), so it is cleared first, or a value left by
    // an earlier test would decide the check of -vx. It is cleared again at the end for the tests
    // that follow.
    verbose = 0;
    read({"-vx"});
    EXPECT_EQ(verbose, 0);
    read({"-v"});
    EXPECT_EQ(verbose, 1);
    verbose = 0;
}

TEST(OptionLoop, AttachmentsBelongToTheMessageWhereverNewsIsNamed) {
    testing_support::TempDir dir;
    dir.write("one.txt", "1");
    dir.write("two.bin", "2");
    const std::string one = dir.file("one.txt"), two = dir.file("two.bin");
    const std::string missing = dir.file("missing.txt");
    // A name is kept whether its file is there or not: the run checks them all before it sends.
    RunOptions s = read({"-a:" + one, "-a:" + missing, "-news", "-a:" + two});
    EXPECT_TRUE(s.news);
    // Comparing vectors checks the order as well: the names before and after -news end up in one
    // list, in the order of the arguments.
    EXPECT_EQ(s.attachments, (std::vector<std::string>{one, missing, two}));
}

TEST(OptionLoop, DirectoryPatternAddsTheMatchingFilesWithTheirDirectory) {
    testing_support::TempDir dir;
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    dir.write("c.dat", "c");
    std::vector<std::string> names = read({"-dir:" + dir.path() + "/*.txt"}).attachments;
    // The test expects no particular order among the matches, so they are sorted before the
    // comparison with a list in name order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{dir.file("a.txt"), dir.file("b.txt")}));
}

TEST(OptionLoop, TlsOptionsChooseTheModeTheCheckAndWithoutAPortTheirPorts) {
    struct Case {
        std::vector<std::string> args;
        net::TlsMode mode;
        std::string services;  // SMTP, POP3 and NNTP, "|"-separated
        std::string ca_file;
        bool verify;
    };
    // A port given with -port: holds for all three services and wins on either side of the TLS
    // option. Without one, -tls changes all three, but -starttls changes only SMTP, to 587. Of two
    // modes the later one wins. The last row shows that -insecure turns off the check without
    // choosing a mode, and that -tlsx is not taken for -tls.
    const std::vector<Case> cases = {
        {{}, net::TlsMode::off, "smtp|pop3|nntp", "", true},
        {{"-tls"}, net::TlsMode::implicit, "465|995|563", "", true},
        {{"-starttls"}, net::TlsMode::starttls, "587|pop3|nntp", "", true},
        {{"-port:2525", "-starttls"}, net::TlsMode::starttls, "2525|2525|2525", "", true},
        {{"-tls", "-port:smtp"}, net::TlsMode::implicit, "smtp|smtp|smtp", "", true},
        {{"-starttls", "-tls", "-cafile:/etc/ca.pem"}, net::TlsMode::implicit, "465|995|563",
         "/etc/ca.pem", true},
        {{"-insecure", "-tlsx", "-t"}, net::TlsMode::off, "smtp|pop3|nntp", "", false},
    };
    for (const Case& c : cases) {
        const RunOptions s = read(c.args);
        // The first row has no arguments, and front() on an empty vector is undefined.
        const std::string where = c.args.empty() ? "no options" : c.args.front();
        EXPECT_EQ(s.tls.mode, c.mode) << where;
        EXPECT_EQ(s.smtp_service + "|" + s.pop3_service + "|" + s.nntp_service, c.services) << where;
        EXPECT_EQ(s.tls.ca_file, c.ca_file) << where;
        EXPECT_EQ(s.tls.verify, c.verify) << where;
    }
}

}  // namespace
