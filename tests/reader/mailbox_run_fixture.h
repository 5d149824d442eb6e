// Shared pieces of the in-process mailbox run tests: canned messages, the POP3 server's side of
// a session built from them, and standard output captured for the runs started from a test.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_server.h"
#include "support/captured_output.h"

namespace mailbox_testing {

using testing_support::Script;

// The last line of the page head, and the footer of every mailbox page.
inline constexpr char kFontLine[] = "<!font face=\"Verdana,Arial,Helvetica,sans-serif\" size=2>";
inline const std::string kFooter =
    "<p>\n<hr size=1 width=100%>\n<table cols=2 width=100%><tr>"
    "<th align=left halign=left>Brought to you by <i>ZENMAR</i> power</th>"
    "<th align=right halign=right>Version: Jan 16 1998</th></tr></table>\n"
    "<br><br></body></html>\n";

// The text with every "\n" as "\r\n".
inline std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A multi-line reply carrying `message` (lines ended by "\n"): each line that begins with '.'
// gets one more in front, and the end line follows.
inline std::string message_reply(std::string_view message) {
    std::string out = "+OK message follows\r\n";
    bool line_start = true;
    for (char c : message) {
        if (line_start && c == '.') out += '.';
        if (c == '\n') out += '\r';
        out += c;
        line_start = c == '\n';
    }
    return out + ".\r\n";
}

// Greeting, USER, PASS and STAT with `count` messages.
inline Script session_start(int count) {
    using namespace testing_support;
    return {send("+OK POP3 ready\r\n"), answer("+OK ann\r\n"), answer("+OK logged in\r\n"),
            answer("+OK " + std::to_string(count) + " 4096\r\n")};
}

// LIST n and RETR n (or TOP n 1) answered with `message`.
inline void add_retrieval(Script& script, int number, std::string_view message) {
    using namespace testing_support;
    script.push_back(answer("+OK " + std::to_string(number) + " " +
                            std::to_string(crlf(message).size()) + "\r\n"));
    script.push_back(answer(message_reply(message)));
}

// The client's side of a session start: "USER ann", "PASS secret", "STAT".
inline std::string login_commands() { return "USER ann\r\nPASS secret\r\nSTAT\r\n"; }

inline std::string retrieval_commands(int number, bool brief = false) {
    std::string n = std::to_string(number);
    return "LIST " + n + "\r\n" + (brief ? "TOP " + n + " 1\r\n" : "RETR " + n + "\r\n");
}

using testing_support::CapturedOutput;

// Canned messages.
inline const std::string kHello =
    "From: Bob <bob@example.com>\n"
    "To: Ann <ann@example.com>\n"
    "Subject: Hello\n"
    "Date: Fri, 16 Jan 1998 10:20:30 +0100\n"
    "\n"
    "Hi Ann,\n"
    "see you.\n";

inline const std::string kNews =
    "From: list@example.com\n"
    "Reply-To: Carol <carol@example.com>\n"
    "To: joe@example.com (Joe)\n"
    "Subject: Re: News\n"
    "Date: Sat, 17 Jan 1998 08:00:00 +0100\n"
    "\n"
    "..dots <b>and</b> & more\n";

// A multipart message with a text part and a base64 attachment named `name` holding
// "Report body\n".
inline std::string with_attachment(const std::string& name) {
    return "From: Bob <bob@example.com>\n"
           "To: Ann <ann@example.com>\n"
           "Subject: Report\n"
           "Date: Sun, 18 Jan 1998 09:00:00 +0100\n"
           "Content-Type: multipart/mixed; boundary=\"XYZ\"\n"
           "\n"
           "--XYZ\n"
           "Content-Type: text/plain\n"
           "Content-Transfer-Encoding: 7bit\n"
           "\n"
           "See <the> report.\n"
           "--XYZ\n"
           "Content-Type: application/msword; name=\"" + name + "\"\n"
           "Content-Transfer-Encoding: base64\n"
           "\n"
           "UmVwb3J0IGJvZHkK\n"
           "--XYZ--\n";
}

// What the reader shows of with_attachment(...) as the only message, up to the attachment.
inline const std::string kReportShown =
    "There are: 1 messages waiting\n"
    "1. Subject: Report\n"
    "Date: Sun, 18 Jan 1998 09:00:00 +0100\n"
    "From: Bob <bob@example.com>\n"
    "To: Ann <ann@example.com>\n"
    "\n\n"
    "See <the> report.\n";

}  // namespace mailbox_testing
