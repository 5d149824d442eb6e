// Random bytes from the system's generator, for identifiers that must not repeat.
// The implementations live in posix/random.cpp and win32/random.cpp.
#pragma once

#include <cstddef>

namespace platform {

// Fills `count` bytes at `out`. Results: 1 filled; 0 when the generator gave nothing (the
// bytes are then unspecified).
int random_bytes(void* out, std::size_t count);

}  // namespace platform
