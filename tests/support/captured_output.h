// Small helpers for tests that call page and report writers in-process.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace testing_support {

// Swaps std::cout's buffer for a string buffer while alive.
class CapturedOutput {
public:
    CapturedOutput() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(saved_); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* saved_;
};

// Every byte as '%' and two uppercase hexadecimal digits, as the pages encode query values.
inline std::string percent_all(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace testing_support
