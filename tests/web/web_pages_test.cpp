// The page frame: request prefix, hidden fields, the two page heads, and -get's header lines
// and file delivery.
#include "web/web_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "web/cgi_intake.h"
#include "web/data_directory.h"
#include "web_fixture.h"

using web_testing::CapturedOutput;
using web_testing::percent_all;
using web_testing::ScopedEnvironment;

namespace {

std::string str(const SharedString& v) { return std::string(v.c_str(), static_cast<std::size_t>(v.length())); }

// The page with its date (24 characters, e.g. "Fri Jan 16 10:20:30 1998") replaced by DATE.
std::string without_date(const std::string& page) {
    static const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    return std::regex_replace(page, date, "DATE");
}

RunSettings login(const char* user, const char* pass, const char* host) {
    RunSettings s;
    s.user = user;
    s.pass = pass;
    s.host = host;
    return s;
}

TEST(RequestPrefix, CarriesHostOrTitleAndTheCredentialsOfItsKind) {
    RunSettings s = login("ann", "p w", "mail.example");
    const std::string host = "zenmar.exe?-cgi:-host:" + percent_all("mail.example");
    EXPECT_EQ(str(request_prefix(s, PrefixKind::link)),
              host + "&-user:" + percent_all("ann") + "&-pass:" + percent_all("p w"));
    EXPECT_EQ(str(request_prefix(s, PrefixKind::form)), host + "&-post");

    s.title = "Our Mail";
    EXPECT_EQ(str(request_prefix(s, PrefixKind::form)), "zenmar.exe?-cgi:-title&-post");
    s.auth = 1;
    EXPECT_EQ(str(request_prefix(s, PrefixKind::link)), "zenmar.exe?-cgi:-title&-auth");
    EXPECT_EQ(str(request_prefix(s, PrefixKind::form)), "zenmar.exe?-cgi:-title&-auth");

    CapturedOutput out;
    write_request_prefix(s, PrefixKind::link);
    write_hidden_credentials(s);  // nothing with -auth
    EXPECT_EQ(out.text(), "zenmar.exe?-cgi:-title&-auth");
}

TEST(RequestPrefix, HiddenFieldsCarryTheCredentialsEscaped) {
    RunSettings s = login("a\"b", "<p&w>", "h");
    CapturedOutput out;
    write_hidden_credentials(s);
    EXPECT_EQ(out.text(),
              "<input type=hidden name=zenmar_user value=\"a&quot;b\">"
              "<input type=hidden name=zenmar_pass value=\"&lt;p&amp;w&gt;\">");
}

// A link's query, fed back to the intake, gives the same login and nothing else: no byte of
// the host, user name or password can start or separate an option.
TEST(RequestPrefix, LinkQueryComesBackAsTheSameLogin) {
    struct Login { const char* user; const char* pass; const char* host; };
    const std::vector<Login> logins = {
        {"ann", "secret", "mail.example"},
        {"ann", "x&-rm&-file:..%2Fy", "mail-gw"},
        {"a b+c", "-rm -news pass\\word", "h?x=1"},
        {"\"><script>", "%41%", "::-"},
    };
    for (const auto& l : logins) {
        RunSettings s = login(l.user, l.pass, l.host);
        std::string link = str(request_prefix(s, PrefixKind::link));
        std::string query = link.substr(link.find('?') + 1);
        const char* argv[] = {"zenmar", query.c_str()};
        RunSettings next;
        CapturedOutput out;
        EXPECT_EQ(run_cgi_intake(2, argv, next), 0);
        EXPECT_EQ(str(next.user), l.user);
        EXPECT_EQ(str(next.pass), l.pass);
        EXPECT_EQ(str(next.host), l.host);
        EXPECT_EQ(next.rm + next.news + next.post + next.get, 0);
        EXPECT_TRUE(next.file.empty());
        EXPECT_EQ(out.text().find("NOT MATCHED"), std::string::npos) << l.pass;
    }
}

TEST(PageHeads, MailboxHeadWithoutConfigurationForABriefListing) {
    RunSettings s = login("ann", "p w", "mail.example");
    s.br = 1;
    CapturedOutput out;
    write_mailbox_page_head(s);
    EXPECT_EQ(without_date(out.text()),
              "<html><head><meta http-equiv=\"pragma\" content=\"no-cache\"><title>ZENMAR Web Mail</title>"
              "</head><body text=\"#000000\" bgcolor=\"#ffffff\">\n"
              "<h2><center>ZENMAR Web Mail</center></h2>\n"
              "<table cols=3 width=100% border=0><tr><th align=left halign=left>ann@mail.example</th>"
              "<th align=center halign=center valign=bottom><form method=post action=\"/cgi-bin/zenmar.exe?-cgi:-host:" +
                  percent_all("mail.example") +
                  "&-post&-msg:0&-reply&-html\">"
                  "<input type=hidden name=zenmar_user value=\"ann\"><input type=hidden name=zenmar_pass value=\"p w\">"
                  "<input type=submit value=\"New message...\"></form></th>"
                  "<th align=right halign=right>DATE</th></tr></table>\n"
                  "<hr size=1 width=100%><p>\n"
                  "<!font face=\"Verdana,Arial,Helvetica,sans-serif\" size=2>");
}

TEST(PageHeads, MailboxHeadWithConfigurationAfterADeleteWithAuth) {
    RunSettings s = login("ann", "secret", "mail.example");
    s.rm = 1;
    s.br = 1;
    s.auth = 1;
    s.title = "Our <Mail>";
    s.header = "<h1>Ours</h1>";
    s.background = " background=\"bg.gif\"";
    s.text_color = " text=\"#111111\"";
    s.bgcolor = " bgcolor=\"#eeeeee\"";
    CapturedOutput out;
    write_mailbox_page_head(s);
    const std::string page = without_date(out.text());
    EXPECT_EQ(page,
              "<html><head><meta http-equiv=\"refresh\" content=\"1;url=/cgi-bin/zenmar.exe?-cgi:-title&-auth&-html&-br\">"
              "<title>Our &lt;Mail&gt;</title>"
              "</head><body background=\"bg.gif\" text=\"#111111\" bgcolor=\"#eeeeee\">\n"
              "<h1>Ours</h1>\n"
              "<table cols=3 width=100% border=0><tr><th align=left halign=left>ann@mail.example</th>"
              "<th align=center halign=center valign=bottom><form method=post action=\"/cgi-bin/zenmar.exe?-cgi:-title"
              "&-auth&-msg:0&-reply&-html\"><input type=submit value=\"New message...\"></form></th>"
              "<th align=right halign=right>DATE</th></tr></table>\n"
              "<hr size=1 width=100%><p>\n"
              "<!font face=\"Verdana,Arial,Helvetica,sans-serif\" size=2>");
    EXPECT_EQ(page.find("secret"), std::string::npos);
}

TEST(PageHeads, MailboxHeadRefreshCarriesTheCredentialsEncodedWithoutAuth) {
    RunSettings s = login("ann", "-rm pw", "h");
    s.rm = 1;
    CapturedOutput out;
    write_mailbox_page_head(s);
    EXPECT_EQ(out.text().rfind("<html><head><meta http-equiv=\"refresh\" content=\"1;url=/cgi-bin/zenmar.exe?-cgi:-host:%68"
                               "&-user:%61%6E%6E&-pass:%2D%72%6D%20%70%77&-html&-br\"><title>", 0),
              0u);
}

TEST(PageHeads, ResultHead) {
    RunSettings s = login("ann", "pw", "mail.example");
    CapturedOutput out;
    write_result_page_head(s);
    EXPECT_EQ(without_date(out.text()),
              "<html><head><meta http-equiv=\"Refresh\" content=\"3;url=/cgi-bin/zenmar.exe?-cgi:-host:" +
                  percent_all("mail.example") + "&-user:" + percent_all("ann") + "&-pass:" + percent_all("pw") +
                  "&-html&-br\"><meta http-equiv=\"Pragma\" content=\"no-cache\"><title>ZENMAR Web Mail</title>"
                  "</head><body text=\"#000000\" bgcolor=\"#ffffff\">\n"
                  "<h2><center>ZENMAR Web Mail</center></h2><table cols=2 width=100% border=0><tr>\n"
                  "<td align=left halign=left>mail.example</td>\n"
                  "<td align=right halign=right>DATE</td>\n"
                  "</tr></table><hr size=1 width=100%><p>\n"
                  "<!font face=\"Verdana,Arial,Helvetica,sans-serif\" size=2><pre><font color=green><plaintext>");
}

// Values a request or a mailbox controls appear as text, never as markup.
TEST(PageHeads, ValuesFromTheRequestAreEscaped) {
    RunSettings s = login("<script>alert(1)</script>", "\"><img src=x onerror=alert(2)>",
                          "h\"><svg onload=alert(3)>");
    for (int head = 0; head < 2; ++head) {
        CapturedOutput out;
        if (head == 0)
            write_mailbox_page_head(s);
        else
            write_result_page_head(s);
        const std::string page = out.text();
        for (const char* raw : {"<script", "<img", "<svg"}) EXPECT_EQ(page.find(raw), std::string::npos) << raw;
        EXPECT_NE(page.find("h&quot;&gt;&lt;svg onload=alert(3)&gt;"), std::string::npos);
        if (head == 0) {
            EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;@h&quot;&gt;"), std::string::npos);
            EXPECT_NE(page.find("value=\"&quot;&gt;&lt;img src=x onerror=alert(2)&gt;\""), std::string::npos);
        }
    }
}

struct TypeCase {
    std::string name;
    std::string disposition;
    std::string type;
};

TEST(FileHeaders, TypeAndDispositionFollowTheEndingOfTheName) {
    const std::vector<TypeCase> cases = {
        {"page.html", "inline; filename=\"page.html\"", "text/html"},
        {"page.htm", "inline; filename=\"page.htm\"", "text/html"},
        {"a.b.htmx", "inline; filename=\"a.b.htmx\"", "text/html"},
        {"notes.txt", "inline; filename=\"notes.txt\"", "text/plain"},
        {"i.gif", "inline; filename=\"i.gif\"", "image/gif"},
        {"i.jpg", "inline; filename=\"i.jpg\"", "image/jpeg"},
        {"i.png", "inline; filename=\"i.png\"", "image/png"},
        {"a.zip", "inline; filename=\"a.zip\"", "application/x-zip-compressed"},
        {"I.JPG", "filename=\"I.JPG\"", "application/octet-stream"},
        {"a.txt.exe", "filename=\"a.txt.exe\"", "application/octet-stream"},
        {"a.txtx", "filename=\"a.txtx\"", "application/octet-stream"},
        {"README", "filename=\"README\"", "application/octet-stream"},
        {"", "filename=\"\"", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        RunSettings s;
        CapturedOutput out;
        write_file_headers(s, c.name.c_str());
        EXPECT_EQ(out.text(), "Content-Disposition: " + c.disposition + "\n") << c.name;
        EXPECT_EQ(str(s.content_type), c.type) << c.name;
    }
}

class FileDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        set_data_directory(data.path());
        data.write("outside.txt", "not yours");
        std::filesystem::create_directories(data.path() + "/zenmar.tmp/~ann/sub");
    }
    void TearDown() override { set_data_directory("/tmp"); }
    void put(const std::string& name, const std::string& content) {
        data.write("zenmar.tmp/~ann/" + name, content);
    }
    // deliver_file for user/file: its result and what it wrote.
    std::pair<int, std::string> deliver(const std::string& user, const std::string& file) {
        RunSettings s;
        s.user = SharedString::from_bytes(user.data(), user.size());
        s.file = SharedString::from_bytes(file.data(), file.size());
        s.get = 1;
        CapturedOutput out;
        int result = deliver_file(s);
        return {result, out.text()};
    }
    testing_support::TempDir data;
};

TEST_F(FileDelivery, WritesTheFileBytesUnchanged) {
    std::string bytes;
    for (int i = 0; i < 2048; ++i) bytes += static_cast<char>(i * 7 % 256);  // 0 bytes, CR, LF included
    put("two.bin", bytes);
    put("empty.txt", "");
    put("odd.gif", bytes.substr(0, 1500));
    EXPECT_EQ(deliver("ann", "two.bin"), std::make_pair(0, bytes));
    EXPECT_EQ(deliver("ann", "empty.txt"), std::make_pair(0, std::string()));
    EXPECT_EQ(deliver("ann", "odd.gif"), std::make_pair(0, bytes.substr(0, 1500)));
    EXPECT_EQ(deliver("ann", "missing.txt"), std::make_pair(0, std::string()));
    EXPECT_EQ(deliver("ann", "sub"), std::make_pair(0, std::string()));  // a directory
    EXPECT_EQ(deliver("bob", "two.bin"), std::make_pair(0, std::string()));
}

TEST_F(FileDelivery, NeverLeavesTheUsersDirectory) {
    put("two.bin", "x");
    const std::string refused = "Attempted path indirection\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ann", "../../outside.txt"},
        {"ann", ".."},
        {"ann", "sub/../two.bin"},
        {"ann", "sub\\x"},
        {"ann", "/etc/passwd"},
        {"ann", std::string("two.bin\0x", 9)},
        {"ann/../..", "outside.txt"},
        {"x/../../..", "outside.txt"},
        {"a\\b", "two.bin"},
        {std::string("ann\0x", 5), "two.bin"},
    };
    for (const auto& [user, file] : cases) EXPECT_EQ(deliver(user, file), std::make_pair(1, refused)) << user << " " << file;
    // "~.." is a plain directory name: no way up.
    EXPECT_EQ(deliver("..", "outside.txt"), std::make_pair(0, std::string()));
}

}  // namespace
