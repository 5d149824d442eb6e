// Shared pieces of the web face tests: standard output captured in-process, environment
// variables set for one test, percent-encoding written out independently of the program.
#pragma once

#include <stdlib.h>

#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace web_testing {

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

// Sets (a value) or unsets (nullopt) environment variables; restores them when destroyed.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = ::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            apply(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) apply(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Every byte as '%' and two uppercase hexadecimal digits.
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

inline constexpr char kPolicyLine[] =
    "Content-Security-Policy: script-src 'none'; object-src 'none'; base-uri 'none'\n";

}  // namespace web_testing
