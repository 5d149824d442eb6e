// What the client reads from an EHLO reply: keywords in any letter case, both spellings of
// AUTH, SIZE values it can and cannot use, and lines that must add nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/smtp_capabilities.h"

using net::SmtpCapabilities;

namespace {

// The capabilities as one comparable text: "starttls auth[plain,login,xoauth2] size=N
// pipelining 8bitmime", only what is set.
std::string summary(const SmtpCapabilities& caps) {
    // Fixed order, whatever the order in the reply: "AUTH LOGIN PLAIN XOAUTH2" comes out as
    // "auth[plain,login,xoauth2,] ". The trailing commas and blanks are part of the expected
    // texts.
    std::string text;
    if (caps.starttls) text += "starttls ";
    // Printed even with nothing inside, so that "auth[] ", a server with only unknown mechanisms,
    // differs from a server without AUTH.
    if (caps.auth) {
        text += "auth[";
        if (caps.plain) text += "plain,";
        if (caps.login) text += "login,";
        if (caps.xoauth2) text += "xoauth2,";
        text += "] ";
    }
    // 0 stands for no limit, whether SIZE was missing, zero or unusable, so these cases all leave
    // no trace in the text.
    if (caps.size != 0) text += "size=" + std::to_string(caps.size) + " ";
    if (caps.pipelining) text += "pipelining ";
    if (caps.eight_bit_mime) text += "8bitmime ";
    return text;
}

struct Case {
    const char* name;
    std::vector<std::string> reply;  // the whole EHLO reply, the server's name line first
    std::string expected;
};

}  // namespace

TEST(SmtpCapabilities, ReadFromTheLinesAfterTheFirst) {
    // A line counts only if it has three digits and then a dash or a space, and its first word has
    // to match a keyword completely. Mechanisms add up over several AUTH lines, as with LOGIN on
    // one and PLAIN on the next, while a second SIZE replaces the first. Eighteen digits always
    // fit into a signed 64-bit number; nineteen nines exceed its largest value,
    // 9223372036854775807.
    const Case cases[] = {
        {"a typical submission server",
         {"250-mail.example.com Hello\r\n", "250-PIPELINING\r\n", "250-SIZE 35882577\r\n",
          "250-AUTH LOGIN PLAIN XOAUTH2\r\n", "250-8BITMIME\r\n", "250-ENHANCEDSTATUSCODES\r\n",
          "250 STARTTLS\r\n"},
         "starttls auth[plain,login,xoauth2,] size=35882577 pipelining 8bitmime "},
        {"letter case and blanks do not matter",
         {"250-x\r\n", "250-auth  plain\r\n", "250-StartTLS\r\n", "250 size\t1000\r\n"},
         "starttls auth[plain,] size=1000 "},
        {"the old AUTH= spelling, alone or beside the new one",
         {"250-x\r\n", "250-AUTH=LOGIN CRAM-MD5\r\n", "250 AUTH=PLAIN\r\n"}, "auth[plain,login,] "},
        {"AUTH with mechanisms the client cannot use", {"250-x\r\n", "250 AUTH CRAM-MD5 GSSAPI\r\n"},
         "auth[] "},
        {"AUTH without mechanisms", {"250-x\r\n", "250 AUTH\r\n"}, "auth[] "},
        {"the first line names the server, whatever it says", {"250 STARTTLS AUTH PLAIN\r\n"}, ""},
        {"a keyword is a whole word",
         {"250-x\r\n", "250-STARTTLSX\r\n", "250-XAUTH PLAIN\r\n", "250-AUTHX PLAIN\r\n",
          "250 SIZES 10\r\n"},
         ""},
        {"a keyword must come first", {"250-x\r\n", "250-HELP STARTTLS\r\n", "250 X AUTH PLAIN\r\n"},
         ""},
        {"lines that are not reply lines add nothing",
         {"250-x\r\n", "STARTTLS\r\n", "25 AUTH PLAIN\r\n", "250AUTH PLAIN\r\n"}, ""},
        {"SIZE 0 announces no limit", {"250-x\r\n", "250-SIZE 0\r\n"}, ""},
        {"SIZE without a value", {"250-x\r\n", "250 SIZE\r\n"}, ""},
        {"a SIZE that is not a number is no limit", {"250-x\r\n", "250 SIZE 10MB\r\n"}, ""},
        {"the longest SIZE taken", {"250-x\r\n", "250 SIZE 999999999999999999\r\n"},
         "size=999999999999999999 "},
        {"a SIZE one digit longer is no limit (it could overflow)",
         {"250-x\r\n", "250 SIZE 9999999999999999999\r\n"}, ""},
        {"a later SIZE line replaces an earlier one",
         {"250-x\r\n", "250-SIZE 10\r\n", "250 SIZE 20\r\n"}, "size=20 "},
        {"lines without line ends", {"250-x", "250 8BITMIME"}, "8bitmime "},
    };
    for (const Case& c : cases) {
        // The case name goes into the message because one loop runs the whole table and a failure
        // does not stop it.
        EXPECT_EQ(summary(net::read_capabilities(c.reply)), c.expected) << c.name;
    }
}
