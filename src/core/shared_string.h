// SharedString: the text value type. A handle to a reference-counted representation that is
// sized exactly and never changed once it may be shared; every change builds a new one.
// Used from one thread only: the counts are plain integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

struct StringRep {
    std::int32_t refs;    // values sharing this representation; 1 when created
    std::int32_t length;  // bytes of text, terminator not counted
    char* chars;          // exactly length + 1 bytes, chars[length] == 0
};

class SharedString {
public:
    // The longest text a representation can hold (its length is a signed 32-bit count).
    // Building a longer one fails like an allocation failure (std::bad_alloc).
    static constexpr std::size_t kMaxLength = 0x7FFFFFFF;

    SharedString(const char* text = nullptr);  // null reads as ""
    explicit SharedString(char c);             // one character, a 0 character included
    SharedString(const SharedString& other);   // shares the representation (none if it has none)
    // Substring: `count` bytes of `source` from `start`. A start beyond the source's length
    // becomes the length; a count beyond what is left after start becomes what is left.
    SharedString(const SharedString& source, unsigned start, unsigned count);
    ~SharedString();

    // Drops this value's share of its representation; the value then has none (reads as "").
    void release();

    // Assignment from text builds the new representation before letting go of the old one,
    // so assigning a value its own c_str() is safe. Null reads as "".
    SharedString& operator=(const char* text);
    // Shares `other`'s representation; nothing happens when both already share one.
    SharedString& operator=(const SharedString& other);
    // Appending builds a new exact-size representation: old text, then the added bytes
    // (0 bytes included). Appending a value to itself doubles it.
    SharedString& operator+=(const SharedString& other);
    SharedString& operator+=(const char* text);  // null reads as ""
    SharedString& operator+=(char c);            // a 0 character still adds one byte
    SharedString& append(const SharedString& other) { return *this += other; }
    // Drops every trailing `c`; always leaves the value with a new representation.
    SharedString& trim_trailing(char c);

    // A new value with every non-overlapping occurrence of `find`, left to right, replaced;
    // this value is unchanged and replaced text is not searched again. All length() bytes
    // are walked, 0 bytes included. Null or empty `find`, or null `replacement`, or an empty
    // value: the result shares this value.
    SharedString replace_all(const char* find, const char* replacement) const;

    // The text, always NUL-terminated; "" for a value without representation.
    const char* c_str() const;
    // Bytes of text (a 0 byte inside counts); 0 for a value without representation.
    std::int32_t length() const;
    bool empty() const { return length() < 1; }

    // A value built from `length` bytes at `data` in one step (0 bytes included).
    // Text helpers that produce long output build it elsewhere and call this once.
    static SharedString from_bytes(const char* data, std::size_t length);

    friend SharedString operator+(const SharedString& left, const char* right);
    friend SharedString operator+(const SharedString& left, const SharedString& right);
    friend SharedString operator+(const char* left, const SharedString& right);

private:
    struct Adopt {};
    SharedString(StringRep* adopted, Adopt) : rep_(adopted) {}  // takes over its refs of 1

    StringRep* rep_ = nullptr;
};

// The process-wide empty value, alive from start-up to exit.
extern const SharedString empty_string;

// write_to: the characters of c_str() with the stream's ordinary string output (so the text
// up to its first 0 byte).
std::ostream& operator<<(std::ostream& out, const SharedString& value);

// read_word: a stream not in a good state only gets its fail flag. Leading white space is
// skipped (also when the stream is set not to skip it); a stream that skips white space and
// reaches the end of input there gets fail and end-of-file and the value stays as it was.
// Then one word is taken up to white space (consumed) or the end of input (end-of-file flag);
// no character taken sets the fail flag. The value becomes the word up to its first 0 byte.
std::istream& operator>>(std::istream& in, SharedString& value);
