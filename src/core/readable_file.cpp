#include "core/readable_file.h"

#include <fstream>

#include "platform/files.h"

FileProblem file_problem(const std::string& path) {
    platform::FileStatus status;
    if (platform::file_status(path.c_str(), status) != 1) return FileProblem::missing;
    if (status.is_directory) return FileProblem::unreadable;
    std::ifstream in(path, std::ios::binary);
    return in ? FileProblem::none : FileProblem::unreadable;
}
