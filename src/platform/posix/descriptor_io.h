// Writing to a file descriptor, shared by the POSIX implementations of the platform layer.
#pragma once

#include <string_view>

namespace platform::posix {

// Writes all of `bytes` to `fd`, going on after interruptions. Results: true when every byte
// was written.
bool write_all(int fd, std::string_view bytes);

}  // namespace platform::posix
