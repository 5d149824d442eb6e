// Runs the built program as a user or a web server would: arguments, extra environment
// variables, bytes on standard input; captures standard output, standard error and the exit
// code.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exit_code = -1;
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    double seconds = 0;     // from the start to the end of the run
    long peak_rss_kb = 0;   // the program's peak resident memory
};

struct ProgramRun {
    std::vector<std::string> args;             // without the program name
    std::map<std::string, std::string> env;    // added to (or replacing in) the environment;
                                               // ZENMAR_PASSWORD is never inherited
    std::vector<std::string> unset_env;        // removed from the environment
    std::string input;                         // written to standard input, then closed
    std::string cwd;                           // working directory ("" keeps the current one)
    bool close_stdin = false;                  // give the program no standard input at all
    // A command the program is started through, its arguments first (for example setpriv
    // with a user id): run_as, then the program, then args. Empty: the program is run itself.
    std::vector<std::string> run_as;
};

// Runs build/zenmar.
ProgramResult run_zenmar(const ProgramRun& run);
ProgramResult run_zenmar(const std::vector<std::string>& args, const std::string& input = "");

// A fresh private directory below /tmp, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

}  // namespace testing_support
