#include "reader/data_directory.h"

namespace {
std::string& current() {
    static std::string directory = "/tmp";
    return directory;
}
}  // namespace

const std::string& data_directory() { return current(); }
void set_data_directory(const std::string& directory) { current() = directory; }
