// One case directory of tests/data read into memory (see tests/data/README.md for the format).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "case_template.h"

namespace cases {

struct CaseFiles {
    std::string name;                          // the directory's name, the test's name
    std::string directory;                     // its path
    std::map<std::string, std::string> files;  // the plain files at its top, by name

    bool has(const std::string& file) const { return files.contains(file); }
    // The file's content; "" when the case has no such file.
    const std::string& text(const std::string& file) const;
    // The standard ports of its "server-N" files (N), in order.
    std::vector<int> standard_ports() const;
};

// Reads the case at `directory`. Throws std::runtime_error for a file or folder the format
// does not know (so that a misspelt expectation cannot go unchecked), for a server file
// without its wire file, and for a case without "stdout" or "exit".
CaseFiles read_case(const std::string& directory);

// The names of the case directories below `root`, sorted.
std::vector<std::string> case_names(const std::string& root);

// Lines of a text file: each "\n"-ended line (the last one may lack its "\n").
std::vector<std::string> lines(const std::string& text);

// Copies the files below `from` to `to`, placeholders in their paths replaced; a file named
// "X.in" is written as "X" with its placeholders replaced.
void copy_input_files(const std::string& from, const std::string& to, const Values& values);

}  // namespace cases
