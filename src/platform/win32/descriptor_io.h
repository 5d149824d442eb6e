// Writing to a C runtime file descriptor, shared by the Windows implementations of the platform
// layer (the counterpart of posix/descriptor_io.h). A descriptor opened in text mode turns each
// "\n" into "\r\n" as it writes.
#pragma once

#include <string_view>

namespace platform::win32 {

// Writes all of `bytes` to `fd`. Results: true when every byte was written.
bool write_all(int fd, std::string_view bytes);

}  // namespace platform::win32
