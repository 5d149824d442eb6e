#include "reader/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalSafeText, ReplacesControlsAndKeepsText) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain text\twith tab\nand lines\r\n", "plain text\twith tab\nand lines\r\n"},
        {"", ""},
        // Escape sequences: colours, the window title, a screen clear, a query that answers back.
        {"\x1b[31mred\x1b[0m", "?[31mred?[0m"},
        {"\x1b]0;owned\x07", "?]0;owned?"},
        {"\x1b[2J\x1b[6n", "?[2J?[6n"},
        // A carriage return that does not end a line would let text overwrite what came first.
        {"Subject: safe\rSubject: fake", "Subject: safe?Subject: fake"},
        {"end\r", "end?"},
        {std::string("nul\0byte", 8), "nul?byte"},
        {"bell\x07 back\x08 del\x7f", "bell? back? del?"},
        // C1 controls: in UTF-8 (one mark for the two bytes) and as single 8-bit bytes.
        {"\xc2\x9b" "31m", "?31m"},
        {"\x9b" "31m", "?31m"},
        {"\xc2\x85", "?"},
        // UTF-8 text stays whole, continuation bytes in 0x80-0x9F included.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x8e \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x8e \xc2\xa0"},
        // 8-bit text outside UTF-8: letters stay, the C1 range does not.
        {"caf\xe9 na\xefve", "caf\xe9 na\xefve"},
        {"\xe2\x82", "\xe2?"},  // a cut sequence
        {"\xc2", "\xc2"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminal_safe_text(c.in), c.out) << c.in;
}

}  // namespace
