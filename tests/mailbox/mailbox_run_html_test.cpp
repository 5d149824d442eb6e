// The mailbox run's HTML output, run as a user would with -html: the brief listing with its
// View and Delete forms, a message page (text in <pre> and escaped, or an HTML message as it
// is), attachments linked for -get, the footer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "mailbox_run_fixture.h"
#include "support/run_program.h"
#include "support/scripted_server.h"
#include "support/captured_output.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mailbox_testing;

// What the run writes after the page head (which ends with the font line).
std::string page_body(const std::string& out) {
    const std::size_t at = out.find(kFontLine);
    // Without this check, npos plus the length of kFontLine would wrap round to a small offset and
    // cut the output at a random place. The marker makes the caller's comparison fail and puts the
    // whole output into the failure message.
    if (at == std::string::npos) return "NO PAGE HEAD: " + out;
    return out.substr(at + std::strlen(kFontLine));
}

using testing_support::percent_all;

// The request prefixes of a run with -host:127.0.0.1 and the given user (password secret).
std::string form_prefix() { return "zenmar.exe?-cgi:-host:" + percent_all("127.0.0.1") + "&-post"; }
// A link cannot post hidden fields, so user and password stand in the address itself, while
// form_prefix() leaves them out and says -post.
std::string link_prefix(const std::string& user) {
    return "zenmar.exe?-cgi:-host:" + percent_all("127.0.0.1") + "&-user:" + percent_all(user) +
           "&-pass:" + percent_all("secret");
}

// The options follow the message number in the action, so form("ann", 2, "&-rm&-br&-html",
// "Delete") asks for "&-msg:2&-rm&-br&-html". The user goes into the value attribute as it is, so
// the expected text fits names without HTML special characters.
std::string form(const std::string& user, int number, const std::string& options,
                 const std::string& button) {
    return "<form method=post action=\"/cgi-bin/" + form_prefix() + "&-msg:" +
           std::to_string(number) + options + "\"><input type=hidden name=zenmar_user value=\"" +
           user + "\"><input type=hidden name=zenmar_pass value=\"secret\">" +
           "<input type=submit value=\"" + button + "\"></form>";
}

// Both forms are built for the user "ann", so this fits listings read under that name. The line
// end between the two cells belongs to the expected bytes.
std::string brief_row_end(int number) {
    return "<br clear=all><br><table><tr><td>" +
           form("ann", number, "&-html&-extract", "View...") + "</td><td>\n" +
           form("ann", number, "&-rm&-br&-html", "Delete") +
           "</td></tr></table></p><br><br>\n</td></tr>";
}

// The second table cell stays empty here: a message page offers Reply where a listing row has View
// and Delete.
std::string message_row_end(const std::string& user, int number) {
    return "<br clear=all><br><table><tr><td>" +
           form(user, number, "&-reply&-html&-extract", "Reply...") + "</td><td>\n" +
           "</td></tr></table></p><br><br>\n</td></tr>";
}

TEST(MailboxRunHtml, BriefListingWithViewAndDeleteForms) {
    // The script is played in order: the login with its count of 2, each retrieval by message
    // number, then the answer to the closing command. The count comes back in the page's "There
    // are: 2 messages" line.
    Script script = session_start(2);
    add_retrieval(script, 1, kHello);
    add_retrieval(script, 2, kNews);
    script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    ProgramResult result = run_zenmar(reader_args(server.port(), {"-html", "-br"}));
    // The exchange is checked before the page, so a departure from the script is reported as such
    // and not as a confusing difference in the HTML.
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    // The page is compared byte for byte up to the footer, so any change to tags or line ends
    // shows here. Each address appears twice under different rules: in the mailto link a blank
    // becomes %20 and '<' becomes %3C, while in the visible text '<' becomes &lt;.
    EXPECT_EQ(page_body(result.out),
              "<center><h3>There are: 2 messages waiting\n</h3></center>"
              "<table border=0 width=100%>"
              "<tr valign=top><td>1.&nbsp;</td><td>"
              "<b>Subject: </b><font size=+1><i>Hello</font></i><br>\n"
              "<b>Date: </b><!font size=+1>Fri, 16 Jan 1998 10:20:30 +0100</font><br>\n"
              "<b>From: </b><a href=\"mailto:Bob%20%3Cbob@example.com%3E\">"
              "Bob &lt;bob@example.com&gt;\n</a><br>"
              "<b>To: </b><a href=\"mailto:Ann%20%3Cann@example.com%3E\">"
              "Ann &lt;ann@example.com&gt;</a><br>\n"
              "<br></td></tr><tr valign=top><td colspan=2>" +
                  brief_row_end(1) + "\n" +
                  "<tr valign=top><td>2.&nbsp;</td><td>"
                  "<b>Subject: </b><font size=+1><i>Re: News</font></i><br>\n"
                  "<b>Date: </b><!font size=+1>Sat, 17 Jan 1998 08:00:00 +0100</font><br>\n"
                  "<b>From: </b><a href=\"mailto:Carol%20%3Ccarol@example.com%3E\">"
                  "Carol &lt;carol@example.com&gt;\n</a><br>"
                  "<b>To: </b><a href=\"mailto:joe@example.com%20(Joe)\">"
                  "joe@example.com (Joe)</a><br>\n"
                  "<br></td></tr><tr valign=top><td colspan=2>" +
                  brief_row_end(2) + "\n" + "</table>" + kFooter);
}

TEST(MailboxRunHtml, HeaderValuesCannotAddMarkup) {
    // Each of the four listed fields carries characters with a meaning in HTML, because subject,
    // date and the two addresses are written into different surroundings.
    const std::string message =
        "From: \"Eve\" <eve@example.com>&x\n"
        "To: <script>alert(1)</script>\n"
        "Subject: <img src=x onerror=alert(1)> & \"q\"\n"
        "Date: <b>today</b>\n"
        "\n"
        "text\n";
    Script script = session_start(1);
    add_retrieval(script, 1, message);
    script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    ProgramResult result = run_zenmar(reader_args(server.port(), {"-html", "-br"}));
    ASSERT_TRUE(server.wait()) << server.failure();
    const std::string body = page_body(result.out);
    // Between tags a double quote is harmless and stays as it is; '&', '<' and '>' are replaced.
    EXPECT_NE(body.find("<i>&lt;img src=x onerror=alert(1)&gt; &amp; \"q\"</font>"),
              std::string::npos);
    EXPECT_NE(body.find("<!font size=+1>&lt;b&gt;today&lt;/b&gt;</font>"), std::string::npos);
    // Inside the href a double quote would end the attribute, so it becomes &quot;, and the '&' of
    // "&x" becomes %26. The link text after it keeps the quotes and turns the same '&' into &amp;.
    EXPECT_NE(body.find("<a href=\"mailto:&quot;Eve&quot;%20%3Ceve@example.com%3E%26x\">"
                        "\"Eve\" &lt;eve@example.com&gt;&amp;x\n</a>"),
              std::string::npos);
    EXPECT_NE(body.find("<a href=\"mailto:%3Cscript%3Ealert(1)%3C/script%3E\">"
                        "&lt;script&gt;alert(1)&lt;/script&gt;</a>"),
              std::string::npos);
    // These two searches cover the whole body, including places the exact checks above do not
    // name. The same search for "<b>" would not work, since the page uses that tag for its own
    // labels.
    EXPECT_EQ(body.find("<script"), std::string::npos);
    EXPECT_EQ(body.find("<img"), std::string::npos);
}

// A message page: the text inside <pre> with '&', '<' and '>' escaped, or, for a text/html
// message, as it is and without <pre>.
TEST(MailboxRunHtml, MessagePageShowsTheText) {
    // The content type is in capitals and has a charset parameter, so the page must recognise HTML
    // regardless of letter case and of what follows the type.
    const std::string html_message =
        "From: Bob <bob@example.com>\n"
        "To: Ann <ann@example.com>\n"
        "Subject: Page\n"
        "Date: Mon, 19 Jan 1998 12:00:00 +0100\n"
        "Content-Type: TEXT/HTML; charset=us-ascii\n"
        "\n"
        "<p>Hi &amp; bye</p>\n";
    // For the HTML message the expected text keeps "&amp;" as one entity; escaping it again would
    // give "&amp;amp;".
    const struct {
        const char* what;
        std::string message;
        std::string shown;
    } pages[] = {
        {"plain text", kNews, "<pre>..dots &lt;b&gt;and&lt;/b&gt; &amp; more\n\n</pre><p>\n"},
        {"html", html_message, "<p>Hi &amp; bye</p>\n\n<p>\n"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.what);
        // The mailbox holds three messages but the script has a retrieval for number 2 alone, the
        // one named by -msg:2.
        Script script = session_start(3);
        add_retrieval(script, 2, page.message);
        script.push_back(answer("+OK bye\r\n"));
        ScriptedServer server(script);
        ProgramResult result = run_zenmar(reader_args(server.port(), {"-html", "-msg:2"}));
        ASSERT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(result.exit_code, 0);
        const std::string body = page_body(result.out);
        // This text closes the header cell and opens the cell with the message, so what follows
        // its first occurrence is the message itself.
        const std::string start = "<br></td></tr><tr valign=top><td colspan=2>";
        const std::size_t at = body.find(start);
        // The offset is used in substr below, so the test must stop here when the marker is
        // missing.
        ASSERT_NE(at, std::string::npos) << body;
        // No count line and no row number on a message page.
        const std::string row_start =
            "<table border=0 width=100%><tr valign=top><td></td><td><b>Subject: </b>";
        EXPECT_EQ(body.substr(0, row_start.size()), row_start);
        // Comparing the rest up to the footer also proves that nothing comes after the message but
        // the Reply form and the end of the table.
        EXPECT_EQ(body.substr(at + start.size()),
                  page.shown + message_row_end("ann", 2) + "\n</table>" + kFooter);
    }
}

TEST(MailboxRunHtml, AttachmentsAreExtractedAndLinked) {
    // The process id in the user name gives each test process its own extraction directory, so
    // parallel runs do not touch each other's files.
    const std::string user = "mbxtest-html-" + std::to_string(::getpid());
    const fs::path directory = fs::path("/tmp/zenmar.tmp") / ("~" + user);
    // The destructor removes the directory also when an ASSERT leaves the test early. The
    // error_code form of remove_all keeps a file system error, such as a failed removal, from
    // throwing out of the destructor.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{directory};

    Script script = session_start(1);
    // The file name holds '<', '>' and '&', so it has to be written differently in the link
    // address, in the link text and on disk.
    add_retrieval(script, 1, with_attachment("a<b>&c.doc"));
    script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    // The arguments are spelled out because this run needs its own user name, which also names the
    // directory checked at the end.
    ProgramResult result =
        run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(), "-user:" + user,
                    "-pass:secret", "-html", "-extract"});
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    const std::string body = page_body(result.out);
    const std::string start = "<br></td></tr><tr valign=top><td colspan=2>";
    const std::size_t at = body.find(start);
    ASSERT_NE(at, std::string::npos) << body;
    // The name is percent-encoded after -get: and HTML-escaped as the link text. The link also
    // carries the login, since following it starts a new request.
    EXPECT_EQ(body.substr(at + start.size()),
              "<pre>\n</pre><p>"
              "<pre>See &lt;the&gt; report.\n</pre><br>"
              "<br><b><font color=teal>Attachment: </font></b>"
              "<a href=\"/cgi-bin/" + link_prefix(user) + "&-get:" + percent_all("a<b>&c.doc") +
                  "\">a&lt;b&gt;&amp;c.doc</a> (application/msword)\n"
                  "\n" +
                  message_row_end(user, 1) + "\n</table>" + kFooter);
    // On disk the file keeps its unescaped name, and its content is the decoded attachment.
    EXPECT_EQ(read_file((directory / "a<b>&c.doc").string()), "Report body\n");
}

}  // namespace
