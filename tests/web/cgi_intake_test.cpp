// The intake of a web request, called directly: the query options into the settings, the
// header lines it writes, the refused paths; and once through the built program.
#include "web/cgi_intake.h"
#include "web/web_pages.h"
#include "web/header_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/run_program.h"
#include "reader/data_directory.h"
#include "web_fixture.h"

using web_testing::CapturedOutput;
using web_testing::kPolicyLine;
using web_testing::ScopedEnvironment;

namespace {

const std::string kRefusal = "Attempted path indirection\n";

// One intake over `args` (the arguments after the program name) with a fresh settings record.
struct Intake {
    explicit Intake(const std::vector<std::string>& args) {
        std::vector<const char*> argv{"zenmar"};
        for (const auto& a : args) argv.push_back(a.c_str());
        CapturedOutput captured;
        result = run_cgi_intake(static_cast<int>(argv.size()), argv.data(), settings);
        // A request that goes on gets its header lines once its login is settled.
        if (result == 0) write_response_header_lines(settings);
        out = captured.text();
    }
    RunOptions settings;
    int result = -1;
    std::string out;
};

std::string text(const std::string& v) { return v; }
std::string number(std::int32_t n) { return std::to_string(n); }

class CgiIntake : public ::testing::Test {
protected:
    testing_support::TempDir data;
    ScopedEnvironment env{{{"ZENMAR_PATH", data.path()}}};
    // `$D` in an expected text stands for the data directory.
    std::string with_data(std::string expected) const {
        for (std::size_t at; (at = expected.find("$D")) != std::string::npos;)
            expected.replace(at, 2, data.path());
        return expected;
    }
};

struct FieldCase {
    std::vector<std::string> args;
    std::function<std::string(const RunOptions&)> field;
    std::string expected;
};

TEST_F(CgiIntake, QueryOptionsSetTheSettingsAsTheOptionTableSays) {
    const std::vector<FieldCase> cases = {
        // Query joined at '+', which decodes to a blank; '&' separates options.
        {{"-cgi:-host:mail", "gw&-html"}, [](auto& s) { return text(s.host) + "|" + number(s.html); }, "mail gw|1"},
        {{"-cgi:-host:mail%2Dgw"}, [](auto& s) { return text(s.host); }, "mail-gw"},
        {{"-cgi:-host:mail-gw"}, [](auto& s) { return text(s.host); }, "mail-gw"},
        {{"-cgi:-host:"}, [](auto& s) { return text(s.host); }, ""},
        {{"-cgi:-html"}, [](auto& s) { return text(s.host); }, "localhost"},
        {{"-cgi:?-host=a.b"}, [](auto& s) { return text(s.host); }, "a.b"},
        {{"-cgi:-to:a&-to:b"}, [](auto& s) { return text(s.to); }, "a,b"},
        {{"-cgi:-to:%22a%22"}, [](auto& s) { return text(s.to); }, "\"a\""},
        {{"-cgi:-to:\"a\"b\""}, [](auto& s) { return text(s.to); }, "ab"},
        {{"-cgi:-to:ann%40x.org"}, [](auto& s) { return text(s.to) + "|" + text(s.relay_to); }, "ann@x.org|"},
        {{"-cgi:-cc:c&-cc:\"d\"e"}, [](auto& s) { return text(s.cc) + "|" + text(s.to); }, "c,d|"},
        {{"-cgi:-cc:x%22y\"z"}, [](auto& s) { return text(s.cc); }, "x\"y"},
        {{"-cgi:-from:%22Ann%22+%3Cann%40x.org%3E"}, [](auto& s) { return text(s.from); }, "\"Ann\" <ann@x.org>"},
        {{"-cgi:-user:ann&-pass:p%26s+s"}, [](auto& s) { return text(s.user) + "|" + text(s.password); }, "ann|p&s s"},
        {{"-cgi:-masq:Ann+B"}, [](auto& s) { return text(s.masquerade); }, "Ann B"},
        {{"-cgi:-s:Hello+World"}, [](auto& s) { return text(s.subject); }, "Hello World"},
        {{"-cgi:-subject:\"Hi\"there"}, [](auto& s) { return text(s.subject); }, "Hi"},
        {{"-cgi:-msg:3"},
         [](auto& s) { return number(s.first_message) + ".." + number(s.last_message) + "|" + text(s.text) + "|" + number(s.no_text); },
         "3..3|3|0"},
        {{"-cgi:-msg:"},
         [](auto& s) { return number(s.first_message) + ".." + number(s.last_message) + "|" + text(s.text) + "|" + number(s.no_text); },
         "0..0||1"},
        {{"-cgi:-msg=Hi+there"}, [](auto& s) { return text(s.text) + "|" + number(s.first_message); }, "Hi there|0"},
        // The request chooses no response type.
        {{"-cgi:-mime:text%2Fplain"}, [](auto& s) { return text(s.content_type); }, "text/html"},
        {{"-cgi:-redirect:%2Fcgi-bin%2Fzenmar.exe%3F-cgi:-html"}, [](auto& s) { return text(s.location); },
         "/cgi-bin/zenmar.exe?-cgi:-html"},
        {{"-cgi:-redirect:http://x.org/thanks"}, [](auto& s) { return text(s.location); }, ""},
        {{"-cgi:-bufsiz:0"}, [](auto& s) { return number(s.buffer_size); }, "64"},
        {{"-cgi:-bufsiz:4096"}, [](auto& s) { return number(s.buffer_size); }, "4096"},
        {{"-cgi:-use_mime:0&-map_8bit:0"}, [](auto& s) { return number(s.mime_headers) + number(s.map_8bit); }, "00"},
        {{"-cgi:-get:m.txt&-post"}, [](auto& s) { return text(s.file) + "|" + number(s.url_encoded_form); }, "|1"},
        {{"-cgi:-get:r%2Ejpg"}, [](auto& s) { return text(s.file) + "|" + number(s.get) + "|" + text(s.content_type); },
         "r.jpg|1|image/jpeg"},
        {{"-cgi:-get:r.jpg&-mime:text/plain"}, [](auto& s) { return text(s.content_type); }, "image/jpeg"},
        {{"-cgi:-auth&-nomsg&-noarchive&-upload&-reply&-html&-binary&-verify&-br&-extract&-rm&-post"},
         [](auto& s) {
             return number(s.web_login) + number(s.no_text) + number(s.no_archive) + number(s.multipart_form) + number(s.reply) +
                    number(s.html) + number(s.binary_attachments) + number(s.verify_sender) + number(s.brief) + number(s.extract) +
                    number(s.remove) + number(s.url_encoded_form) + number(s.cgi);
         },
         "1111111111111"},
        // Exact options take no longer names.
        {{"-cgi:-htmlx&-brr&-rmx"}, [](auto& s) { return number(s.html) + number(s.brief) + number(s.remove); }, "000"},
        {{"-cgi:-news"}, [](auto& s) { return number(s.news); }, "1"},
        {{"-cgi:-html"},
         [](auto& s) { return text(s.query) + "|" + text(s.content_type) + "|" + text(s.location) + "|" + number(s.cgi); },
         "-cgi:-html|text/html||1"},
        {{"-cgi:-s=1&-b?c"}, [](auto& s) { return text(s.query); }, "-cgi:-s:1 -b c"},
    };
    for (const auto& c : cases) {
        Intake intake(c.args);
        EXPECT_EQ(intake.result, 0) << c.args[0];
        EXPECT_EQ(c.field(intake.settings), with_data(c.expected)) << c.args[0];
    }
}

struct OutputCase {
    std::vector<std::string> args;
    std::string expected;  // the whole output of the intake
};

// The intake writes header lines only; what it has to say about the query waits for the page.
TEST_F(CgiIntake, WritesOnlyTheResponseHeaderLines) {
    const std::string html = std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine;
    const std::vector<OutputCase> cases = {
        {{"-cgi:-html&-br"}, html},
        {{"-cgi:-host:mail-gw"}, html},
        {{"-cgi:-v&-port:25&-log:x&-relay:r&-every:5&-cnt:2&-full&-dir:d&-raw"}, html},
        {{"-cgi:-redirect:/cgi-bin/zenmar.exe&-mime:text/plain"},
         std::string("Location: /cgi-bin/zenmar.exe\nContent-Type: text/html; charset=utf-8\n") + kPolicyLine},
        {{"-cgi:-get:a.txt&-redirect:zenmar.exe%3F-cgi:-html&-html"},
         std::string("Content-Disposition: attachment; filename=\"a.txt\"\nLocation: zenmar.exe?-cgi:-html\n"
                     "Content-Type: text/plain; charset=utf-8\n") + kPolicyLine},
        {{"-cgi"}, html},
        {{"-cgi-html"}, html},
    };
    for (const auto& c : cases) {
        Intake intake(c.args);
        EXPECT_EQ(intake.result, 0) << c.args[0];
        EXPECT_EQ(intake.out, c.expected) << c.args[0];
    }
}

// An unknown item of the query is noted for the page, escaped; a '-' inside a value is no item
// of the query and no piece of a value is ever noted.
TEST_F(CgiIntake, NotesUnknownItemsOfTheQueryForThePage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-cgi:-html&-br", ""},
        {"-cgi:-v&-port:25&-log:x&-relay:r&-every:5&-cnt:2&-full&-dir:d&-raw",
         "NOT MATCHED: -v\nNOT MATCHED: -port\nNOT MATCHED: -log\nNOT MATCHED: -relay\nNOT MATCHED: -every\n"
         "NOT MATCHED: -cnt\nNOT MATCHED: -full\nNOT MATCHED: -dir\nNOT MATCHED: -raw\n"},
        {"-cgi-x", "NOT MATCHED: -x\n"},
        {"-cgi:?-x=1", "NOT MATCHED: -x\n"},
        {"-cgi:-host:mail-gw", ""},
        {"-cgi:-s:a-b\\c-d", ""},
        {"-cgi:-user:ann&-pass:ab-cd-rm-x&-y", "NOT MATCHED: -y\n"},
        {"-cgi:-<b>&-x\r\nSet:1", "NOT MATCHED: -&lt;b&gt;\nNOT MATCHED: -x\r\nSet\n"},
    };
    for (const auto& [query, notes] : cases) {
        Intake intake({query});
        EXPECT_EQ(intake.result, 0) << query;
        EXPECT_EQ(intake.settings.page_notes, notes) << query;
    }
}

// The encryption of a web face's connections is the site's to choose: a query can neither turn
// it on or off nor name the authorities to trust, not even among the words the web server
// splits off as arguments of their own.
TEST_F(CgiIntake, TlsOptionsInAQueryChangeNothing) {
    Intake intake({"-cgi:-tls&-insecure&-cafile:/tmp/evil.pem&-port:995", "-tls", "-insecure",
                   "-cafile:/tmp/evil.pem"});
    EXPECT_EQ(intake.result, 0);
    EXPECT_EQ(intake.settings.tls.mode, net::TlsMode::off);
    EXPECT_TRUE(intake.settings.tls.verify);
    EXPECT_EQ(intake.settings.tls.ca_file, "");
    EXPECT_EQ(intake.settings.pop3_service, "pop3");
    EXPECT_EQ(intake.settings.page_notes,
              "NOT MATCHED: -tls\nNOT MATCHED: -insecure\nNOT MATCHED: -cafile\nNOT MATCHED: -port\n");
}

// The site's encryption comes from its zenmar.txt for every request, the query's TLS and login
// options notwithstanding (a query's -passfile: is refused outright: hostile_requests_test).
TEST_F(CgiIntake, TheSiteFileSetsTheEncryption) {
    data.write("zenmar.txt", "HOST mail.example\nPOP3TLS TLS\nSMTPTLS STARTTLS\nCAFILE /etc/site/ca.pem\n");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(data.path());
    Intake intake({"-cgi:-host:mail.example&-tls&-insecure&-cafile:/tmp/evil.pem&-plainauth&-title",
                   "-starttls", "-insecure", "-cafile:/tmp/evil.pem"});
    std::filesystem::current_path(saved);
    EXPECT_EQ(intake.result, 0);
    const SiteTls& tls = intake.settings.site.tls;
    EXPECT_EQ(tls.pop3, net::TlsMode::implicit);
    EXPECT_EQ(tls.smtp, net::TlsMode::starttls);
    EXPECT_EQ(tls.nntp, net::TlsMode::off);
    EXPECT_EQ(tls.ca_file, "/etc/site/ca.pem");
    EXPECT_TRUE(tls.verify);
    EXPECT_EQ(intake.settings.tls.mode, net::TlsMode::off);
    EXPECT_FALSE(intake.settings.plain_auth);
}

// A '-' inside a value stays in it: option names there (even those of server files) are text.
TEST_F(CgiIntake, DashInsideAValueArrivesWhole) {
    const std::vector<FieldCase> cases = {
        {{"-cgi:-s:re-send&-html"}, [](auto& s) { return text(s.subject) + "|" + number(s.html); }, "re-send|1"},
        {{"-cgi:-to:john-doe@x&-cc:a-b"}, [](auto& s) { return text(s.to) + "|" + text(s.cc); }, "john-doe@x|a-b"},
        {{"-cgi:-s:Re-import&-from:a%40b.c"},
         [](auto& s) { return text(s.subject) + "|" + text(s.from) + "|" + number(s.import_batch); }, "Re-import|a@b.c|0"},
        {{"-cgi:-user:ann&-pass:se-t-rm-file:x&-html"},
         [](auto& s) { return text(s.password) + "|" + number(s.headers_from_text) + number(s.remove) + text(s.file); },
         "se-t-rm-file:x|00"},
        {{"-cgi:-s:Re-t"}, [](auto& s) { return text(s.subject) + "|" + number(s.headers_from_text); }, "Re-t|0"},
    };
    for (const auto& c : cases) {
        Intake intake(c.args);
        EXPECT_EQ(intake.result, 0) << c.args[0];
        EXPECT_EQ(c.field(intake.settings), c.expected) << c.args[0];
        EXPECT_EQ(intake.settings.page_notes, "") << c.args[0];
    }
}

// Only a page of this program may follow "Location:"; any other target is dropped whole.
TEST(RedirectTarget, OnlyPagesOfThisProgramOnTheSameSite) {
    for (const char* own : {"/cgi-bin/zenmar.exe", "/cgi-bin/zenmar.exe?-cgi:-html&-br", "zenmar.exe",
                            "zenmar.exe?-cgi:-title&-auth&-html"})
        EXPECT_TRUE(is_own_redirect_target(own)) << own;
    for (const char* other : {"", "http://x.org/", "https://x.org/cgi-bin/zenmar.exe", "//x.org/cgi-bin/zenmar.exe",
                              "/cgi-bin//zenmar.exe", "/cgi-bin/zenmar.exe?x=http://y.org", "javascript:alert(1)",
                              "/cgi-bin/zenmar.exe\\..", "\\\\x.org\\", "/cgi-bin/zenmar.exe/../../x",
                              "/cgi-bin/zenmar.exex", "/cgi-bin/zenmar.exe?a\r\nSet-Cookie:b",
                              "/cgi-bin/zenmar.exe?a b", "zenmar.exe.evil", "/other.exe", "mailto:a@b.c",
                              " /cgi-bin/zenmar.exe", "\t//x.org"})
        EXPECT_FALSE(is_own_redirect_target(other)) << other;
}

TEST_F(CgiIntake, RefusesEveryGetNameThatCouldLeaveTheUserDirectory) {
    const std::vector<std::string> queries = {
        "-cgi:-get:..",
        "-cgi:-get:%2E%2E",
        "-cgi:-get:a%2Fb.txt",           // -get serves one directory: no directory part at all
        "-cgi:-get:a%5Cb.txt",
        "-cgi:-get:a/b.txt",
        "-cgi:-get:%2Fetc%2Fpasswd",
    };
    const std::string page_refusal = std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine + "\n" + kRefusal;
    for (const auto& q : queries) {
        Intake intake({q});
        EXPECT_EQ(intake.result, 1) << q;
        EXPECT_EQ(intake.out, page_refusal) << q;
    }
    // The refusal is a page of its own: no line of an earlier -get, the notes so far, then the
    // refusal line; nothing follows it.
    Intake late({"-cgi:-x&-get:a.gif&-get:..%2Fy&-html&-z"});
    EXPECT_EQ(late.result, 1);
    EXPECT_EQ(late.out, std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine + "\nNOT MATCHED: -x\n" + kRefusal);
}

// A request that names a file of the server to read, attach, list recipients from or delete
// (-rm) is refused whole: no option of it takes effect, the header block ends, one line
// follows.
TEST_F(CgiIntake, RefusesEveryOptionThatNamesServerFiles) {
    data.write("names.txt", "eve@example.com\n");
    data.write("doc.txt", "x");
    const std::vector<std::string> queries = {
        "-cgi:-file:m.txt",
        "-cgi:-file:..%2F..%2Fetc%2Fpasswd",
        "-cgi:-file:x%00y",
        "-cgi:-file:m.txt&-post",               // -post forgets the name, but the request named it
        "-cgi:-from:a%40b.c&-to:d%40e.f&-file:doc.txt&-rm",
        "-cgi:-a:doc.txt&-news",
        "-cgi:-news&-a:doc%2Etxt",
        "-cgi:-a:%2Fetc%2Fpasswd",
        "-cgi:-attach:doc.txt",                 // -a takes every longer name
        "-cgi:-tolist:names.txt",
        "-cgi:-tolist:..%5Cx",
        "-cgi:-import",
        "-cgi:-t",
        "-cgi:-get:a.gif&-file:x",              // no line of the -get comes first
        "-cgi:-x&-html&-a:doc.txt",             // nor a NOT MATCHED line
        "-cgi:-redirect:zenmar.exe&-mime:text/plain&-t",
    };
    const std::string refusal = std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine + "\n" +
                                kServerFileRefusal + "\n";
    for (const auto& q : queries) {
        Intake intake({q});
        EXPECT_EQ(intake.result, 1) << q;
        EXPECT_EQ(intake.out, refusal) << q;
        const RunOptions& s = intake.settings;
        EXPECT_EQ(s.file + s.recipient_file + s.from + s.user + s.subject, "") << q;
        EXPECT_TRUE(s.attachments.empty()) << q;
        EXPECT_FALSE(s.import_batch || s.headers_from_text || s.remove || s.get) << q;
    }
}

// The configuration file is read where -title stands: options before it give way to the
// file, options after it win.
TEST_F(CgiIntake, TitleReadsTheConfigurationFileAtItsPlaceInTheQuery) {
    data.write("zenmar.txt", "HOST cfg.example\nTITLE Our Mail\n");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(data.path());
    Intake before({"-cgi:-host:early&-title"});
    Intake after({"-cgi:-title&-host:late"});
    Intake without({"-cgi:-host:early"});
    std::filesystem::current_path(saved);
    EXPECT_EQ(text(before.settings.host) + "|" + text(before.settings.look.title), "cfg.example|Our Mail");
    EXPECT_EQ(text(after.settings.host) + "|" + text(after.settings.look.title), "late|Our Mail");
    EXPECT_EQ(text(without.settings.host) + "|" + text(without.settings.look.title), "early|");
}

TEST(CgiIntakeDataDirectory, WithoutZenmarPathTheDataDirectoryIsTheSystemDefault) {
    for (const char* unset_or_empty : {"unset", ""}) {
        ScopedEnvironment env{{{"ZENMAR_PATH", *unset_or_empty ? std::nullopt : std::optional<std::string>("")}}};
        Intake intake({"-cgi:-html"});
        EXPECT_EQ(data_directory(), platform::default_data_directory());
    }
    ScopedEnvironment env{{{"ZENMAR_PATH", "/srv/zenmar"}}};
    Intake intake({"-cgi:-html"});
    EXPECT_EQ(data_directory(), "/srv/zenmar");
}

// Values a request controls never add or split a response header line nor choose its type,
// and no piece of a password is written back.
TEST_F(CgiIntake, HeaderLinesHoldNoLineBreakAndNoPieceOfThePassword) {
    const std::string html = std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine;
    const std::vector<OutputCase> cases = {
        {{"-cgi:-redirect:zenmar.exe%0D%0ASet%2DCookie:a=b"}, html},
        {{"-cgi:-redirect:zenmar.exe%3F%0D%0ASet%2DCookie:a=b"}, html},
        {{"-cgi:-redirect:http://x.org/%0D%0ASet%2DCookie:a=b"}, html},
        {{"-cgi:-mime:text/html%0D%0A%0D%0A<b>"}, html},
        {{"-cgi:-mime:text/plain%00x"}, html},
        {{"-cgi:-x\r\nSet:1"}, html},
        {{"-cgi:-pass:ab-cd-rm&-x"}, html},
        {{"-cgi:-get:a%0D%0AX%22.txt"},
         std::string("Content-Disposition: attachment; filename=\"aX.txt\"\nContent-Type: text/plain; charset=utf-8\n") + kPolicyLine},
    };
    for (const auto& c : cases) {
        Intake intake(c.args);
        EXPECT_EQ(intake.result, 0);
        EXPECT_EQ(intake.out, c.expected) << c.args[0];
    }
}

// The built program as a web server runs it: the intake's lines open the response.
TEST(CgiIntakeProgram, HeaderLinesOpenTheResponseAndRefusalEndsIt) {
    testing_support::TempDir data;
    testing_support::ProgramRun run;
    run.env = {{"ZENMAR_PATH", data.path()}, {"CONTENT_LENGTH", "0"}};
    run.args = {"-cgi:-v&-redirect:http://x.org/", "a&-html"};
    auto r = testing_support::run_zenmar(run);
    const std::string head = std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine + "\nNOT MATCHED: -v\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);

    run.args = {"-cgi:-x&-get:report.zip&-user:ann"};
    r = testing_support::run_zenmar(run);
    const std::string get_head = std::string("Content-Disposition: attachment; filename=\"report.zip\"\n"
                                             "Content-Type: application/x-zip-compressed\n") + kPolicyLine +
                                 "Set-Cookie: zenmar_session=";  // the login starts a session
    EXPECT_EQ(r.out.substr(0, get_head.size()), get_head);
    EXPECT_EQ(r.out.find("NOT MATCHED"), std::string::npos);

    run.args = {"-cgi:-html&-get:..%2F..%2Fetc%2Fpasswd&-user:ann"};
    r = testing_support::run_zenmar(run);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine + "\n" + kRefusal);

    run.args = {"-cgi:-html&-file:..%2F..%2Fetc%2Fpasswd&-from:a%40b.c"};
    r = testing_support::run_zenmar(run);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, std::string("Content-Type: text/html; charset=utf-8\n") + kPolicyLine + "\n" + kServerFileRefusal + "\n");
}

}  // namespace
