/*
 * Keeps one process-wide path, filled with the platform's default at first use; references already
 * returned see later changes.
 */
#include "reader/data_directory.h"

#include "platform/paths.h"

namespace {
std::string& current() {
    static std::string directory = platform::default_data_directory();
    return directory;
}
}  // namespace

const std::string& data_directory() { return current(); }
void set_data_directory(const std::string& directory) { current() = directory; }
