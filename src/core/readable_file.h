// Whether a file named by the user can be read, asked before a run relies on it.
#pragma once

#include <string>
#include <string_view>

enum class FileProblem {
    none,        // a file this run can open for reading
    missing,     // nothing of that name (or it cannot be reached)
    unreadable,  // there, but a directory or not open to this user
};

FileProblem file_problem(const std::string& path);

// The line that stops a run when the file `path` cannot be read: "KIND not found: PATH" or
// "KIND cannot be read: PATH"; "" when it can be.
std::string file_problem_line(std::string_view kind, const std::string& path);
