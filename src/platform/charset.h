// Conversion of text in a named character set (the charset label of a mail part or an encoded
// header word) to UTF-8, through the system's converter. Input may arrive in pieces: a
// character split between two pieces is completed by the next one. Bytes that are not valid in
// the charset become U+FFFD, so the output is always valid UTF-8 whatever the input.
// The implementations live in posix/charset.cpp and win32/charset.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CharsetConverter {
public:
    // A converter from `charset` (letter case aside; "" or unknown names give no converter).
    explicit CharsetConverter(std::string_view charset);
    ~CharsetConverter();
    CharsetConverter(CharsetConverter&&) noexcept;
    CharsetConverter& operator=(CharsetConverter&&) noexcept;
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    // True when the charset is known to the system.
    bool valid() const;
    // Appends the UTF-8 form of `bytes` to `out`; an incomplete character at the end waits for
    // the next call (or for finish).
    void convert(std::string_view bytes, std::string& out);
    // Ends the input: a character still incomplete becomes U+FFFD. The converter can be used
    // again afterwards.
    void finish(std::string& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
