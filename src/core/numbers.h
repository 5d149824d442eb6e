// Decimal numbers as the options and the web query give them.
#pragma once

#include <cstdint>

// Optional leading white space, optional sign, digits up to the first other character; no
// digits give 0. Values beyond 32 bits are held at the limit.
std::int32_t read_number(const char* text);
