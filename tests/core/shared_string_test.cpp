/*
 * Checks a string value whose copies share one representation until one of them changes, and which
 * knows its length, so that 0 bytes can stand inside it. The helpers shared and bytes carry text
 * in and out by length, because a comparison through c_str() alone would stop at the first 0.
 * Where a test compares c_str() pointers, it asks whether two values share storage, not whether
 * their texts are equal. The later tests cover stream output and reading words, including the
 * stream flags left behind.
 */
#include "core/shared_string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Every byte of a value, 0 bytes included.
std::string bytes(const SharedString& value) {
    return std::string(value.c_str(), static_cast<std::size_t>(value.length()));
}

// The constructor from a char pointer is given no length, so text with a 0 inside has to come in
// through from_bytes.
SharedString shared(const std::string& text) {
    return SharedString::from_bytes(text.data(), text.size());
}

TEST(SharedStringTest, ConstructionKeepsEveryByteAndTheTerminator) {
    EXPECT_EQ(bytes(SharedString(nullptr)), "");
    EXPECT_STREQ(SharedString(nullptr).c_str(), "");
    EXPECT_EQ(bytes(SharedString()), "");
    EXPECT_EQ(bytes(SharedString("mail")), "mail");
    EXPECT_EQ(bytes(SharedString('x')), "x");
    // A 0 character is a value of one byte, unlike a null pointer, which gives an empty value.
    EXPECT_EQ(SharedString('\0').length(), 1);
    EXPECT_EQ(bytes(SharedString('\0')), "\0"s);
    const SharedString inner_zero = shared("a\0b"s);
    EXPECT_EQ(inner_zero.length(), 3);
    // The terminator stands at index length(), after the inner 0 and the 'b' behind it.
    EXPECT_EQ(inner_zero.c_str()[3], '\0');
    EXPECT_EQ(bytes(empty_string), "");
    EXPECT_STREQ(empty_string.c_str(), "");
}

TEST(SharedStringTest, SubstringClampsStartAndCount) {
    struct Case {
        std::string source;
        unsigned start;
        unsigned count;
        std::string expected;
    };
    // A start at or past the end gives an empty value, and a count that is too large gives what is
    // left. In the last case start plus count, 2 + 0xFFFFFFFF, would wrap round to 1 in 32 bits,
    // so the result "llo" depends on the clamp not being fooled by that sum.
    const std::vector<Case> cases = {
        {"hello", 3, 100, "lo"},  {"hello", 9, 2, ""},        {"hello", 0, 5, "hello"},
        {"hello", 5, 1, ""},      {"hello", 1, 3, "ell"},     {"hello", 0, 0, ""},
        {"", 0, 4, ""},           {"a\0bc"s, 1, 2, "\0b"s},   {"hello", 2, 0xFFFFFFFFu, "llo"},
    };
    for (const Case& c : cases) {
        const SharedString source = shared(c.source);
        EXPECT_EQ(bytes(SharedString(source, c.start, c.count)), c.expected)
            << c.source << " from " << c.start << " count " << c.count;
        EXPECT_EQ(bytes(source), c.source);
    }
}

TEST(SharedStringTest, CopiesShareAndChangesNeverReachOtherValues) {
    const SharedString original("abc");
    SharedString copy(original);
    EXPECT_EQ(copy.c_str(), original.c_str());  // one representation

    // The buffer is shared at this point, so the append has to give copy its own one before
    // writing.
    copy += "d";
    EXPECT_EQ(bytes(original), "abc");
    EXPECT_EQ(bytes(copy), "abcd");

    SharedString assigned;
    assigned = original;
    EXPECT_EQ(assigned.c_str(), original.c_str());
    // Trimming shortens a value, which would reach original too if it were done in the shared
    // buffer.
    assigned.trim_trailing('c');
    EXPECT_EQ(bytes(assigned), "ab");
    EXPECT_EQ(bytes(original), "abc");

    SharedString text_assigned(original);
    text_assigned = "xyz";
    EXPECT_EQ(bytes(original), "abc");
    EXPECT_EQ(bytes(text_assigned), "xyz");
}

TEST(SharedStringTest, AssigningAndAppendingToItself) {
    SharedString own_text("keep me");
    // The source text is the value's own buffer, so it must be copied before the old
    // representation is let go.
    own_text = own_text.c_str();
    EXPECT_EQ(bytes(own_text), "keep me");

    SharedString self("same");
    const char* before = self.c_str();
    self = self;
    EXPECT_EQ(self.c_str(), before);
    EXPECT_EQ(bytes(self), "same");

    SharedString doubled("ab");
    // Source and target are one object: the length and bytes to append must be those from before
    // the append, or the result would not be "abab".
    doubled += doubled;
    EXPECT_EQ(bytes(doubled), "abab");

    // A second value sharing the representation is appended the same way.
    SharedString left("xy");
    const SharedString right(left);
    left += right;
    EXPECT_EQ(bytes(left), "xyxy");
    EXPECT_EQ(bytes(right), "xy");

    SharedString from_own_middle("hello world");
    // Here the source starts inside the value's own buffer, 6 bytes in, at the 'w'.
    from_own_middle = from_own_middle.c_str() + 6;
    EXPECT_EQ(bytes(from_own_middle), "world");
}

TEST(SharedStringTest, ReleasedValueReadsAsEmptyAndCanBeUsedAgain) {
    SharedString value("text");
    const SharedString other(value);
    // Releasing gives up only this value's hold on the text; other shares it and must still read
    // it.
    value.release();
    EXPECT_EQ(value.length(), 0);
    EXPECT_TRUE(value.empty());
    EXPECT_STREQ(value.c_str(), "");
    EXPECT_EQ(bytes(other), "text");

    const SharedString copy_of_released(value);
    EXPECT_EQ(bytes(copy_of_released), "");
    value += value;
    EXPECT_EQ(bytes(value), "");
    value += "again";
    EXPECT_EQ(bytes(value), "again");

    SharedString target("old");
    SharedString released;
    released.release();
    // Assigning from a released value drops the old text and leaves an ordinary empty value.
    target = released;
    EXPECT_EQ(bytes(target), "");
    value.release();
    value.release();  // a second release is harmless
}

TEST(SharedStringTest, AppendForms) {
    SharedString value("a");
    value += SharedString("bc");
    value += "de";
    // The cast selects the overload for text, where a null pointer adds nothing.
    value += static_cast<const char*>(nullptr);
    value += 'f';
    EXPECT_EQ(bytes(value), "abcdef");

    // A 0 character adds a byte that c_str() readers do not see.
    value += '\0';
    EXPECT_EQ(value.length(), 7);
    EXPECT_STREQ(value.c_str(), "abcdef");
    // The append starts at the length and not at the first 0, so the 'g' lands behind the 0 byte
    // and does not overwrite it.
    value += "g";
    EXPECT_EQ(bytes(value), "abcdef\0g"s);

    EXPECT_EQ(bytes(SharedString("x").append(SharedString("y"))), "xy");
}

TEST(SharedStringTest, ConcatLeavesOperandsUnchanged) {
    const SharedString left("mail");
    const SharedString right("box");
    EXPECT_EQ(bytes(left + "to"), "mailto");
    EXPECT_EQ(bytes(left + right), "mailbox");
    EXPECT_EQ(bytes("in" + right), "inbox");
    // A null pointer counts as empty text on either side of the operator.
    EXPECT_EQ(bytes(left + static_cast<const char*>(nullptr)), "mail");
    EXPECT_EQ(bytes(static_cast<const char*>(nullptr) + right), "box");
    EXPECT_EQ(bytes(left + left), "mailmail");
    EXPECT_EQ(bytes(left), "mail");
    EXPECT_EQ(bytes(right), "box");
}

TEST(SharedStringTest, TrimTrailing) {
    struct Case {
        std::string text;
        char c;
        std::string expected;
    };
    // Only the unbroken run of the given character at the very end goes: "xax" keeps its first x,
    // and "a\t " keeps its tab. A text made of nothing else becomes empty, and 0 bytes can be
    // trimmed because the end is found by length.
    const std::vector<Case> cases = {
        {"   ", ' ', ""},       {"a b  ", ' ', "a b"}, {"  a", ' ', "  a"},  {"", ' ', ""},
        {"xax", 'x', "xa"},     {"a\t ", ' ', "a\t"},  {"a\0\0"s, '\0', "a"}, {"abc", ' ', "abc"},
    };
    for (const Case& c : cases) {
        SharedString value = shared(c.text);
        value.trim_trailing(c.c);
        EXPECT_EQ(bytes(value), c.expected) << c.text;
    }
}

TEST(SharedStringTest, ReplaceAll) {
    struct Case {
        std::string text;
        const char* find;
        const char* replacement;
        std::string expected;
    };
    // In "aaa" the match at 0 uses up two characters and gives "b", then the single 'a' left is
    // copied, hence "ba". "partial ma" ends in the middle of a possible match, which must not
    // count as one. An empty replacement deletes the matches, while a null one, or an empty or
    // null search text, leaves the value as it is.
    const std::vector<Case> cases = {
        {"&<&", "&", "&amp;", "&amp;<&amp;"},
        {"aaa", "aa", "b", "ba"},                 // left to right, no overlap
        {"abab", "ab", "abab", "abababab"},       // inserted text is not searched again
        {"a-b-c", "-", "", "abc"},
        {"tail&", "&", "&amp;", "tail&amp;"},
        {"partial ma", "match", "X", "partial ma"},
        {"a\0&b"s, "&", "&amp;", "a\0&amp;b"s},   // bytes after a 0 are still walked
        {"abc", "", "x", "abc"},
        {"abc", nullptr, "x", "abc"},
        {"abc", "b", nullptr, "abc"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        const SharedString value = shared(c.text);
        EXPECT_EQ(bytes(value.replace_all(c.find, c.replacement)), c.expected) << c.text;
        EXPECT_EQ(bytes(value), c.text);
    }

    // The unchanged results share the value.
    const SharedString value("abc");
    EXPECT_EQ(value.replace_all("", "x").c_str(), value.c_str());
    EXPECT_EQ(value.replace_all("b", nullptr).c_str(), value.c_str());

    // The page sequence: '&' first, so the later entities are not escaped again.
    const SharedString page("a & <b> \"c\"");
    // With '<' replaced first, its "&lt;" would afterwards turn into "&amp;lt;".
    EXPECT_EQ(bytes(page.replace_all("&", "&amp;").replace_all("<", "&lt;").replace_all(">", "&gt;")),
              "a &amp; &lt;b&gt; \"c\"");
}

TEST(SharedStringTest, WriteToUsesOrdinaryStringOutput) {
    std::ostringstream out;
    // Output stops at the first 0 byte, so "three" is not written, and a null value writes
    // nothing.
    out << SharedString("one") << ' ' << shared("two\0three"s) << SharedString(nullptr) << '|';
    EXPECT_EQ(out.str(), "one two|");
}

// The words read one after another, and the stream's flags after the last read.
struct ReadCase {
    std::string input;
    bool skip_white_space;
    std::vector<std::string> words;  // expected value after each read
    bool fail;
    bool eof;
};

TEST(SharedStringTest, ReadWord) {
    // The eof flag depends on how a word ended: "omega" runs into the end of input and sets it,
    // while "last " ends at its blank and does not. In "ab\0cd ef" the bytes up to the blank are
    // consumed but the value stops at the 0, so the next read gives "ef". With only white space
    // both modes fail, but the old value survives only when the stream skips white space itself.
    const std::vector<ReadCase> cases = {
        {"  alpha beta", true, {"alpha"}, false, false},
        {"  alpha beta", true, {"alpha", "beta"}, false, true},
        {"omega", true, {"omega"}, false, true},
        {"a\tb\nc\vd\fe\rf g", true, {"a", "b", "c", "d", "e", "f", "g"}, false, true},
        {"ab\0cd ef"s, true, {"ab", "ef"}, false, true},  // the word ends at its 0 byte
        {"   \n\t ", true, {"old"}, true, true},            // value kept
        {"", true, {"old"}, true, true},
        {"  x y", false, {"x", "y"}, false, true},          // leading blanks skipped anyway
        {"  \n ", false, {""}, true, true},                 // value assigned ""
        {"last ", true, {"last"}, false, false},
    };
    for (const ReadCase& c : cases) {
        std::istringstream in(c.input);
        if (!c.skip_white_space) in >> std::noskipws;
        // Starting from "old" tells a read that left the value alone from one that assigned an
        // empty word.
        SharedString value("old");
        for (const std::string& expected : c.words) {
            in >> value;
            EXPECT_EQ(bytes(value), expected) << "input: " << c.input;
        }
        EXPECT_EQ(in.fail(), c.fail) << "input: " << c.input;
        EXPECT_EQ(in.eof(), c.eof) << "input: " << c.input;
        EXPECT_FALSE(in.bad());
    }
}

TEST(SharedStringTest, ReadWordConsumesOnlyTheEndingWhiteSpace) {
    std::istringstream in("alpha\n  beta");
    SharedString value;
    in >> value;
    EXPECT_EQ(bytes(value), "alpha");
    // The line feed that ended the word has been consumed, but the two blanks after it are still
    // there.
    EXPECT_EQ(in.get(), ' ');
}

TEST(SharedStringTest, ReadWordOnAFailedStreamChangesNothing) {
    std::istringstream in("word");
    // With eofbit set beforehand the read fails before it takes a character, and that adds
    // failbit.
    in.setstate(std::ios::eofbit);
    SharedString value("old");
    in >> value;
    EXPECT_EQ(bytes(value), "old");
    EXPECT_TRUE(in.fail());
    // The buffer is asked directly, since in.get() would itself fail on this stream.
    EXPECT_EQ(in.rdbuf()->sgetc(), 'w');  // nothing consumed
}

TEST(SharedStringTest, ReadWordKeepsLongWordsWhole) {
    // Around and across the steps of the growing work buffer.
    for (const std::size_t size : {255u, 256u, 257u, 512u, 513u, 5000u}) {
        std::string word;
        // The running alphabet makes a piece lost or doubled at a buffer step show up as shifted
        // letters.
        for (std::size_t i = 0; i < size; ++i) word.push_back(static_cast<char>('a' + i % 26));
        std::istringstream in(" " + word + " next");
        SharedString value;
        in >> value;
        EXPECT_EQ(bytes(value), word) << size;
        in >> value;
        // Reading the following word whole shows that the long one consumed no more than its
        // ending blank.
        EXPECT_EQ(bytes(value), "next") << size;
    }
}

}  // namespace
