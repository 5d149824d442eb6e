// The pieces the reader's file writing is built from: attachment names reduced so that no
// message can make a write leave its directory, the types written as text, and the wire text of
// a relayed message.
#include <gtest/gtest.h>

#include <string>

#include "reader/part_files.h"
#include "reader/relay_forward.h"

namespace {


TEST(MailboxPartFiles, AttachmentNamesStayInsideTheirDirectory) {
    const struct {
        const char* name;
        const char* stored;
    } cases[] = {
        {"report.doc", "report.doc"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"c:\\windows\\win.ini", "win.ini"},
        {"C:autoexec.bat", "autoexec.bat"},
        {"dir/", "attachment"},
        {"..", "attachment"},
        {".", "attachment"},
        {"", "attachment"},
        {"c:", "attachment"},
        {"a..b...c", "a.b.c"},
        {".profile", "profile"},
        {"...bashrc", "bashrc"},
        {"a\nb\r\x1b[2Jc\x7f.txt", "ab[2Jc.txt"},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {"x:y:z.txt", "z.txt"},
        {"name with blanks & more.txt", "name with blanks & more.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safe_attachment_name(c.name), c.stored) << c.name;
    }
}

TEST(MailboxPartFiles, TextTypes) {
    EXPECT_TRUE(is_text_type("text/plain"));
    EXPECT_TRUE(is_text_type("TEXT/HTML"));
    EXPECT_TRUE(is_text_type("Message/RFC822"));
    EXPECT_FALSE(is_text_type("message/rfc822x"));
    EXPECT_FALSE(is_text_type("text"));
    EXPECT_FALSE(is_text_type("application/text"));
    EXPECT_FALSE(is_text_type(""));
}

TEST(MailboxPartFiles, RelayWireText) {
    EXPECT_EQ(relay_wire_text("To: x\n\nbody\n.\n", 14, true), "To: x\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(relay_wire_text("To: x\r\n\nbody\n", 13, true), "To: x\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(relay_wire_text("To: x", 5, true), "To: x\r\n.\r\n");
    EXPECT_EQ(relay_wire_text("", 0, true), ".\r\n");
    EXPECT_EQ(relay_wire_text("a\nb", 3, false), "a\r\nb");
}

}  // namespace
