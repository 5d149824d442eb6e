/*
 * Parses at long long width, then clamps to 32 bits; null gives 0.
 */
#include "core/numbers.h"

#include <cstdlib>

std::int32_t read_number(const char* text) {
    if (text == nullptr) return 0;
    // strtoll itself stops at the long long limits, so longer digit runs clamp too.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}
