// Whether a file named by the user can be read, asked before a run relies on it.
#pragma once

#include <string>

enum class FileProblem {
    none,        // a file this run can open for reading
    missing,     // nothing of that name (or it cannot be reached)
    unreadable,  // there, but a directory or not open to this user
};

FileProblem file_problem(const std::string& path);
