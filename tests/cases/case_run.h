// Runs one case of tests/data: starts its scripted servers, runs build/zenmar in a scratch
// directory and reports every difference from what the case expects as a test failure.
#pragma once

#include <string>

namespace cases {

// Skips the test (GTEST_SKIP) when the case needs the standard ports and this is not root.
void run_case(const std::string& directory);

}  // namespace cases
