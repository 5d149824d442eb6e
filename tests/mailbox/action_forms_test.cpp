// The forms at the end of a message row and the reply form, written in-process and compared
// whole.
#include "web/action_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "mailbox_run_fixture.h"
#include "support/captured_output.h"

namespace {

using mailbox_testing::CapturedOutput;

using testing_support::percent_all;

// Common base for the cases, which copy it and switch on one field at a time. The password p"w
// holds a double quote so that an unescaped attribute value would show up: in the hidden field it
// has to appear as p&quot;w.
RunOptions web_settings() {
    RunOptions s;
    s.host = "mail.example.com";
    s.user = "ann";
    s.password = "p\"w";
    s.html = true;
    s.cgi = true;
    return s;
}

// Each value needs its own kind of escaping: the & in the recipient goes percent-encoded into the
// action, the quotes and angle brackets of the sender go into an attribute, and the </textarea> in
// the reply text would close the text area early if written as it stands.
MessageRow sample_row() {
    MessageRow row;
    row.number = 7;
    row.to = "Ann <ann-x&y@example.com>";
    row.sender = "\"Smith, J\" <j@example.com>";
    row.subject = "Meeting";
    row.reply_text = "a\nb </textarea> & c\n";
    return row;
}

// The capture is created before the writer runs, since the form is read back from the output and
// not from a return value.
std::string reply_form(const RunOptions& s, const MessageRow& row) {
    CapturedOutput out;
    write_reply_form(s, row);
    return out.text();
}

std::string row_end(const RunOptions& s, const MessageRow& row) {
    CapturedOutput out;
    write_row_end(s, row);
    return out.text();
}

const std::string kHost = percent_all("mail.example.com");
// Expected right after the opening form tag as long as web_login is off. With web_login on, the
// action carries -auth instead and these fields must be missing.
const std::string kHidden =
    "<input type=hidden name=zenmar_user value=\"ann\">"
    "<input type=hidden name=zenmar_pass value=\"p&quot;w\">";

TEST(ActionForms, QuoteReply) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", ""},
        {"a", "&gt; a"},
        {"a\nb\n", "&gt; a\n&gt; b\n&gt; "},
        {"\n", "&gt; \n&gt; "},
        {"a\r\nb", "&gt; a\r\n&gt; b"},
    };
    // The marker goes before the text and after each line feed, a final one included, so "a\nb\n"
    // ends in a bare "&gt; ". Empty text gets no marker at all, and a carriage return stays where
    // it was.
    for (const auto& c : cases) EXPECT_STREQ(quote_reply(c.text).c_str(), c.quoted) << c.text;
}

TEST(ActionForms, ReplyFormWhole) {
    // A reply swaps the two sides: the recipient of the row becomes -from in the action, and its
    // sender fills the To field.
    EXPECT_EQ(reply_form(web_settings(), sample_row()),
              "<form method=post enctype=\"multipart/form-data\" action='/cgi-bin/zenmar.exe"
              "?-cgi:-host:" + kHost + "&-from:" + percent_all("Ann <ann-x&y@example.com>") +
                  "&-reply&-post&-upload&-rm'>" + kHidden +
                  "<table border=0>"
                  "<tr><td><b>Subject:</b></td><td><input type=text size=50 "
                  "name=zenmar_subject value=\"RE: Meeting\"></td></tr>"
                  "<tr><td><b>To:</b></td><td><input type=text size=50 name=zenmar_to "
                  "value=\"&quot;Smith, J&quot; &lt;j@example.com&gt;\"></td></tr>"
                  "<tr><td><b>Cc:</b></td><td><input type=text size=50 name=zenmar_cc "
                  "value=\"\"></td></tr></table>"
                  "<textarea nowrap name=zenmar_data cols=72 rows=10>"
                  "\"Smith, J\" &lt;j@example.com&gt; wrote: \n"
                  "&gt; a\n&gt; b &lt;/textarea&gt; &amp; c\n&gt; \n</textarea><p>"
                  "<input type=file name=filename><br><input type=submit value=\"Send\">\n"
                  "<input type=checkbox name=zenmar_verbose> Trace?\n"
                  "<input type=checkbox name=zenmar_html> HTML?\n"
                  "</form></td><td>\n");
}

TEST(ActionForms, ReplySubjectAndRequestVariants) {
    const struct {
        const char* subject;
        const char* field;
    } subjects[] = {
        {"Meeting", "RE: Meeting"},
        {"Re: Meeting", "Re: Meeting"},
        {"rE:x", "rE:x"},
        {"Reunion", "RE: Reunion"},
        {"RE", "RE: RE"},
        {"a \"b\" <c>", "RE: a &quot;b&quot; &lt;c&gt;"},
    };
    // A prefix counts as present in any letter case but only with its colon, so "rE:x" stays while
    // "Reunion" and "RE" gain "RE: ".
    for (const auto& c : subjects) {
        MessageRow row = sample_row();
        row.subject = c.subject;
        // The closing quote and tags are part of the search, so a value with extra text after the
        // expected one doesn't match.
        const std::string field =
            std::string("name=zenmar_subject value=\"") + c.field + "\"></td></tr>";
        EXPECT_NE(reply_form(web_settings(), row).find(field), std::string::npos) << c.subject;
    }

    RunOptions with_auth = web_settings();
    with_auth.web_login = true;
    const std::string auth_form = reply_form(with_auth, sample_row());
    EXPECT_EQ(auth_form.find("<input type=hidden"), std::string::npos);
    EXPECT_EQ(auth_form.find("ann\""), std::string::npos);
    // A search backwards from position 0 can only match at the start, so a result of 0 means the
    // form begins with this text.
    EXPECT_EQ(auth_form.rfind("<form method=post enctype=\"multipart/form-data\" action="
                              "'/cgi-bin/zenmar.exe?-cgi:-host:" + kHost + "&-auth&-from:",
                              0),
              0u);

    // With a title set, -title takes the place of -host and its value in the action.
    RunOptions with_title = web_settings();
    with_title.look.title = "Our Mail";
    EXPECT_EQ(reply_form(with_title, sample_row())
                  .rfind("<form method=post enctype=\"multipart/form-data\" action="
                         "'/cgi-bin/zenmar.exe?-cgi:-title&-from:",
                         0),
              0u);

    // An empty subject gets no "RE: ", and empty reply text also drops the "wrote:" line, leaving
    // two line ends in the text area.
    MessageRow no_subject = sample_row();
    no_subject.subject = "";
    no_subject.reply_text = "";
    const std::string empty = reply_form(web_settings(), no_subject);
    EXPECT_NE(empty.find("name=zenmar_subject value=\"\">"), std::string::npos);
    EXPECT_NE(empty.find("cols=72 rows=10>\n\n</textarea>"), std::string::npos);
}

TEST(ActionForms, RowEnds) {
    const std::string form = "<form method=post action=\"/cgi-bin/zenmar.exe?-cgi:-host:" + kHost;
    RunOptions brief = web_settings();
    brief.brief = true;
    EXPECT_EQ(row_end(brief, sample_row()),
              "<br clear=all><br><table><tr><td>" + form + "&-post&-msg:7&-html&-extract\">" +
                  kHidden + "<input type=submit value=\"View...\"></form></td><td>\n" + form +
                  "&-post&-msg:7&-rm&-br&-html\">" + kHidden +
                  "<input type=submit value=\"Delete\"></form>"
                  "</td></tr></table></p><br><br>\n</td></tr>");

    RunOptions message_page = web_settings();
    message_page.web_login = true;
    EXPECT_EQ(row_end(message_page, sample_row()),
              "<br clear=all><br><table><tr><td>" + form +
                  "&-auth&-msg:7&-reply&-html&-extract\">"
                  "<input type=submit value=\"Reply...\"></form></td><td>\n"
                  "</td></tr></table></p><br><br>\n</td></tr>");

    // The reply form ends by closing its own cell and opening the next, so only the closing tags
    // of the table and row follow it.
    RunOptions reply_page = web_settings();
    reply_page.reply = true;
    EXPECT_EQ(row_end(reply_page, sample_row()),
              "<br clear=all><br><table><tr><td>" + reply_form(reply_page, sample_row()) +
                  "</td></tr></table></p><br><br>\n</td></tr>");
}

}  // namespace
