#include "cli/option_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/verbose.h"
#include "support/run_program.h"

namespace {

RunSettings read(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"zenmar"};
    for (const auto& a : args) argv.push_back(a.c_str());
    RunSettings s;
    read_options(static_cast<int>(argv.size()), argv.data(), s);
    return s;
}

std::string text(const SharedString& v) { return v.c_str(); }

struct TextCase {
    std::vector<std::string> args;
    std::function<std::string(const RunSettings&)> field;
    std::string expected;
};

TEST(OptionLoop, TextFieldsTakeTheirValuesAsTheTableSays) {
    const std::vector<TextCase> cases = {
        {{"-host:mail.example.org"}, [](auto& s) { return text(s.host); }, "mail.example.org"},
        {{}, [](auto& s) { return text(s.host); }, "localhost"},
        {{"-to:A", "-to:B"}, [](auto& s) { return text(s.to); }, "A,B"},
        {{"-to:A", "-to:B"}, [](auto& s) { return text(s.last_to); }, "A,B"},
        {{"-cc:C", "-cc:D"}, [](auto& s) { return text(s.cc) + "|" + text(s.to); }, "C,D|"},
        {{"-to:\"a@b.c\""}, [](auto& s) { return text(s.to); }, "\"a@b.c"},
        {{"-to:x\"y\""}, [](auto& s) { return text(s.to); }, "x\"y"},
        {{"-from:a@b.c", "-from:d@e.f\""}, [](auto& s) { return text(s.from); }, "d@e.f"},
        {{"-s:\"Hello \"world\"\""}, [](auto& s) { return text(s.subject); }, "Hello world"},
        {{"-s:one", "-s:two"}, [](auto& s) { return text(s.subject); }, "two"},
        {{"-masq:\"ann\""}, [](auto& s) { return text(s.masq); }, "ann"},
        {{"-msg:\"hi there\""}, [](auto& s) { return text(s.msg); }, "hi there"},
        {{"-msg:3", "-user:ann"}, [](auto& s) { return text(s.msg); }, "3"},
        {{"-port:2525"}, [](auto& s) { return text(s.smtp_port) + text(s.nntp_port) + text(s.pop3_port); },
         "252525252525"},
        {{}, [](auto& s) { return text(s.smtp_port) + "," + text(s.nntp_port) + "," + text(s.pop3_port); },
         "smtp,nntp,pop3"},
        {{"-tolist:list.txt", "-log:run.log", "-file:msg.txt"},
         [](auto& s) { return text(s.tolist) + text(s.log) + text(s.file); }, "list.txtrun.logmsg.txt"},
        {{"-user:ann", "-pass:secret"}, [](auto& s) { return text(s.user) + ":" + text(s.pass); }, "ann:secret"},
        {{"-relay:relay.example"}, [](auto& s) { return text(s.relay); }, "relay.example"},
        // -tolist: is tested after -to:, and -to: takes every argument that starts with it.
        {{"-tolist:x"}, [](auto& s) { return text(s.to) + "|" + text(s.tolist); }, "|x"},
        {{"-HOST:x", "-hostx", "host:y"}, [](auto& s) { return text(s.host); }, "localhost"},
    };
    for (const auto& c : cases) {
        RunSettings s = read(c.args);
        EXPECT_EQ(c.field(s), c.expected) << "args: " << ::testing::PrintToString(c.args);
    }
}

struct NumberCase {
    std::vector<std::string> args;
    std::function<std::int32_t(const RunSettings&)> field;
    std::int32_t expected;
};

TEST(OptionLoop, SwitchesAndNumbers) {
    const std::vector<NumberCase> cases = {
        {{}, [](auto& s) { return s.bufsiz; }, 512},
        {{"-bufsiz:4096"}, [](auto& s) { return s.bufsiz; }, 4096},
        {{"-bufsiz:0"}, [](auto& s) { return s.bufsiz; }, 64},
        {{"-bufsiz:-5"}, [](auto& s) { return s.bufsiz; }, 64},
        {{"-bufsiz:abc"}, [](auto& s) { return s.bufsiz; }, 64},
        {{"-every:-3"}, [](auto& s) { return s.every; }, 0},
        {{"-every: 15min"}, [](auto& s) { return s.every; }, 15},
        {{"-cnt:+3"}, [](auto& s) { return s.cnt; }, 3},
        {{"-cnt:x"}, [](auto& s) { return s.cnt; }, 0},
        {{"-cnt:99999999999"}, [](auto& s) { return s.cnt; }, 2147483647},
        {{"-use_mime:0", "-map_8bit:0"}, [](auto& s) { return s.use_mime * 10 + s.map_8bit; }, 0},
        {{}, [](auto& s) { return s.use_mime * 10 + s.map_8bit; }, 11},
        {{"-user:ann", "-msg:3"}, [](auto& s) { return s.first_msg * 10 + s.last_msg; }, 33},
        {{}, [](auto& s) { return s.last_msg; }, 2147483647},
        {{"-msg:3", "-user:ann"}, [](auto& s) { return s.first_msg; }, 1},
        {{"-msg:"}, [](auto& s) { return s.nomsg; }, 1},
        {{"-relay:r"}, [](auto& s) { return s.raw * 100 + s.br * 10 + s.scan_headers; }, 111},
        {{"-t"}, [](auto& s) { return s.scan_headers; }, 1},
        {{"-to"}, [](auto& s) { return s.scan_headers; }, 0},
        {{"-rm", "-extract", "-nomsg", "-import", "-binary"},
         [](auto& s) { return s.rm + s.extract + s.nomsg + s.import + s.binary; }, 5},
        {{"-html", "-noarchive", "-verify", "-raw", "-br"},
         [](auto& s) { return s.html + s.noarchive + s.verify + s.raw + s.br; }, 5},
        {{"-rmx", "-htmlx", "-b"}, [](auto& s) { return s.rm + s.html + s.br; }, 0},
        {{"-news"}, [](auto& s) { return s.news; }, 1},
    };
    for (const auto& c : cases) {
        RunSettings s = read(c.args);
        EXPECT_EQ(c.field(s), c.expected) << "args: " << ::testing::PrintToString(c.args);
    }
}

TEST(OptionLoop, VerboseIsTheProgramWideSwitch) {
    verbose = 0;
    read({"-vx"});
    EXPECT_EQ(verbose, 0);
    read({"-v"});
    EXPECT_EQ(verbose, 1);
    verbose = 0;
}

TEST(OptionLoop, ExistingAttachmentsAreListedInOrderWhereverNewsStands) {
    testing_support::TempDir dir;
    dir.write("one.txt", "1");
    dir.write("two.bin", "2");
    const std::string one = dir.file("one.txt"), two = dir.file("two.bin");
    RunSettings s = read({"-a:" + one, "-a:" + dir.file("missing.txt"), "-news", "-a:" + two});
    EXPECT_EQ(s.news, 1);
    EXPECT_EQ(s.attachments, (std::vector<std::string>{one, two}));
}

TEST(OptionLoop, DirectoryPatternAddsTheMatchingFilesWithTheirDirectory) {
    testing_support::TempDir dir;
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    dir.write("c.dat", "c");
    std::vector<std::string> names = read({"-dir:" + dir.path() + "/*.txt"}).attachments;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{dir.file("a.txt"), dir.file("b.txt")}));
}

}  // namespace
