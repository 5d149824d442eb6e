/*
 * Loads a case directory into memory and rejects it when its entries do not fit the format, so
 * that code using the result can look files up by name. read_case holds the top-level files as
 * text but checks the folders by name alone; their contents stay on disk, and copy_input_files
 * walks such a folder later. Placeholders stay unexpanded in the loaded text, because their values
 * belong to a single run.
 */
#include "case_files.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/run_program.h"

namespace cases {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kFileNames = {"about", "args", "env", "stdin", "exit",
                                             "stdout", "server", "wire", "absent", "modes",
                                             "windows-skip"};
const std::vector<std::string> kFolderNames = {"files", "expect-files", "expect-extracted"};

// Needs at least one digit after the hyphen: "server-25" passes, "server-" and "server-2x" do not,
// so standard_ports can convert what follows.
bool is_port_file(const std::string& name, const std::string& stem) {
    if (!name.starts_with(stem + "-") || name.size() == stem.size() + 1) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()) + 1, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool known_file(const std::string& name) {
    return std::find(kFileNames.begin(), kFileNames.end(), name) != kFileNames.end() ||
           is_port_file(name, "server") || is_port_file(name, "wire");
}

bool known_folder(const std::string& name) {
    return std::find(kFolderNames.begin(), kFolderNames.end(), name) != kFolderNames.end();
}

}  // namespace

const std::string& CaseFiles::text(const std::string& file) const {
    // The result is a reference, so the empty text has to outlive the call.
    static const std::string none;
    const auto found = files.find(file);
    return found == files.end() ? none : found->second;
}

std::vector<int> CaseFiles::standard_ports() const {
    std::vector<int> ports;
    // The map sorts names as text, so "server-110" comes before "server-25"; 7 is the length of
    // "server-".
    for (const auto& [file, content] : files)
        if (is_port_file(file, "server")) ports.push_back(std::stoi(file.substr(7)));
    return ports;
}

CaseFiles read_case(const std::string& directory) {
    CaseFiles c;
    c.directory = directory;
    c.name = fs::path(directory).filename().string();
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // The type counts as well as the name: a plain file called "files" or a folder called
        // "stdout" goes on to the throw.
        if (entry.is_directory() && known_folder(name)) continue;
        if (!entry.is_regular_file() || !known_file(name))
            throw std::runtime_error("case " + c.name + ": unknown entry " + name);
        c.files[name] = testing_support::read_file(entry.path().string());
    }
    if (!c.has("stdout") || !c.has("exit"))
        throw std::runtime_error("case " + c.name + ": needs the files stdout and exit");
    for (const auto& [name, content] : c.files) {
        if (!name.starts_with("server")) continue;
        // Keeps what follows the 6 letters of "server": "server-25" needs "wire-25", plain
        // "server" needs "wire".
        const std::string wire = "wire" + name.substr(6);
        if (!c.has(wire)) throw std::runtime_error("case " + c.name + ": " + name + " without " + wire);
    }
    return c;
}

std::vector<std::string> case_names(const std::string& root) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        // With no newline left, find gives npos and min cuts it to the text's size. "a\n\nb" gives
        // "a", "" and "b"; "a\n" gives just "a".
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void copy_input_files(const std::string& from, const std::string& to, const Values& values) {
    if (!fs::is_directory(from)) return;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        fs::path target = fs::path(to) / expand(fs::relative(entry.path(), from).string(), values);
        if (entry.is_directory()) {
            fs::create_directories(target);
            continue;
        }
        std::string content = testing_support::read_file(entry.path().string());
        // Only the last extension goes: "a.txt.in" becomes "a.txt". Other files are copied with
        // any "${" in their content left as it is.
        if (target.extension() == ".in") {
            content = expand(content, values);
            target.replace_extension();
        }
        fs::create_directories(target.parent_path());
        testing_support::write_file(target.string(), content);
    }
}

}  // namespace cases
