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
#include "support/scoped_environment.h"

namespace web_testing {

using testing_support::CapturedOutput;

using testing_support::ScopedEnvironment;


// The policy lines every response carries right after its Content-Type line.
inline constexpr char kPolicyLine[] =
    "Content-Security-Policy: default-src 'none'; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'\n"
    "Referrer-Policy: no-referrer\n"
    "X-Content-Type-Options: nosniff\n"
    "Cache-Control: no-store\n";

}  // namespace web_testing
