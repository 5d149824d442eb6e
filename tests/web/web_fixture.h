// Shared pieces of the web face tests: standard output captured in-process, environment
// variables set for one test, percent-encoding written out independently of the program.
#pragma once

#include <stdlib.h>

#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include "support/captured_output.h"

namespace web_testing {

using testing_support::CapturedOutput;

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


// The policy lines every response carries right after its Content-Type line.
inline constexpr char kPolicyLine[] =
    "Content-Security-Policy: default-src 'none'; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'\n"
    "Referrer-Policy: no-referrer\n"
    "X-Content-Type-Options: nosniff\n"
    "Cache-Control: no-store\n";

}  // namespace web_testing
