// The runner's parts shared by every system: the temporary directory's removal and files read
// and written whole. Paths are UTF-8 text on every system.
#include "run_program.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace testing_support {

namespace {

std::filesystem::path from_utf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

ProgramResult run_zenmar(const std::vector<std::string>& args, const std::string& input) {
    ProgramRun run;
    run.args = args;
    run.input = input;
    return run_zenmar(run);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(from_utf8(path_), ec);
}

void TempDir::write(const std::string& name, const std::string& content) const { write_file(file(name), content); }
std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }

std::string read_file(const std::string& path) {
    std::ifstream in(from_utf8(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(from_utf8(path), std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace testing_support
