/*
 * Tells apart a path that is missing, one that cannot be read and one that can, by asking for its
 * status and then opening it, and words the two failures for the user.
 */
#include "core/readable_file.h"

#include <fstream>

#include "platform/file_streams.h"
#include "platform/files.h"

FileProblem file_problem(const std::string& path) {
    platform::FileStatus status;
    if (platform::file_status(path.c_str(), status) != 1) return FileProblem::missing;
    if (status.is_directory) return FileProblem::unreadable;
    // Opening is the real test; the stream closes on return.
    const std::ifstream in = platform::open_input_stream(path, std::ios::binary);
    return in ? FileProblem::none : FileProblem::unreadable;
}

std::string file_problem_line(std::string_view kind, const std::string& path) {
    switch (file_problem(path)) {
    case FileProblem::none: break;
    case FileProblem::missing: return std::string(kind) + " not found: " + path;
    case FileProblem::unreadable: return std::string(kind) + " cannot be read: " + path;
    }
    return std::string();
}
