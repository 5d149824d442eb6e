#include "case_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "case_files.h"
#include "platform/sockets.h"
#include "server_script.h"
#include "support/run_program.h"
#include "support/scripted_server.h"
#include "support/test_sockets.h"

namespace cases {

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Variables of the web server's interface: a case starts without them and sets what it needs.
const char* const kWebVariables[] = {"AUTH_TYPE",    "HTTP_AUTHORIZATION", "ZENMAR_PATH",
                                     "CONTENT_LENGTH", "CONTENT_TYPE",    "REQUEST_METHOD",
                                     "QUERY_STRING"};

// The data directory of a run that names none. Windows has no /tmp: there it is c:\temp.
#ifdef _WIN32
const std::string kDataDirectory = "c:\\temp";
#else
const std::string kDataDirectory = "/tmp";
#endif

// The command line's extraction tree: in the run's home directory (the run gets no
// XDG_RUNTIME_DIR); Windows keeps it in the data directory.
std::string extraction_tree(const std::string& home) {
#ifdef _WIN32
    (void)home;
    return kDataDirectory + "\\zenmar.tmp";
#else
    return home + "/.zenmar.tmp";
#endif
}

// The directory the reader extracts the attachments of `user` into outside the web face.
std::string extraction_directory(const Values& values) {
    return values.at("tree") + "/~" + values.at("user");
}

// On Windows the user's extraction directory lies outside the run's own directories, in a tree
// that other runs share: it is gone before the run and after it, so that no file of an earlier
// run with the same process number is taken for this run's.
class ExtractionCleanup {
public:
    explicit ExtractionCleanup(std::string directory) : directory_(std::move(directory)) { remove(); }
    ~ExtractionCleanup() { remove(); }
    ExtractionCleanup(const ExtractionCleanup&) = delete;
    ExtractionCleanup& operator=(const ExtractionCleanup&) = delete;

private:
    void remove() const {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    std::string directory_;
};

std::string host_name() {
    char name[256] = {};
    if (platform::host_name(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

Values run_values(const std::string& scratch, const std::string& home) {
    return {{"dir", scratch},
            {"home", home},
            {"data", kDataDirectory},
            {"tree", extraction_tree(home)},
            {"user", "zmcase-" + std::to_string(sockets::process_number())},
            {"hostname", host_name()},
            {"closed-port", std::to_string(unused_port())},
            {"host", private_loopback_address()}};
}

struct Server {
    std::string suffix;  // "" or "-N", as in the names of its server and wire files
    std::unique_ptr<ScriptedServer> server;
};

std::vector<Server> start_servers(const CaseFiles& c, Values& values) {
    std::vector<Server> servers;
    if (c.has("server")) {
        auto server = std::make_unique<ScriptedServer>(parse_server_script(expand(c.text("server"), values)));
        values["port"] = server->port_text();
        servers.push_back({"", std::move(server)});
    }
    for (int port : c.standard_ports()) {
        const std::string suffix = "-" + std::to_string(port);
        auto scripts = parse_server_script(expand(c.text("server" + suffix), values));
        servers.push_back({suffix, std::make_unique<ScriptedServer>(scripts, values.at("host"), port)});
    }
    return servers;
}

ProgramRun program_run(const CaseFiles& c, const Values& values, const std::string& scratch) {
    ProgramRun run;
    for (const std::string& line : lines(c.text("args"))) run.args.push_back(expand(line, values));
    for (const char* name : kWebVariables) run.unset_env.push_back(name);
    run.unset_env.push_back("XDG_RUNTIME_DIR");
    run.env["HOME"] = values.at("home");
    for (const std::string& line : lines(c.text("env"))) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) throw std::runtime_error("env line without '=': " + line);
        run.env[line.substr(0, equals)] = expand(line.substr(equals + 1), values);
    }
    run.input = c.text("stdin");
    run.cwd = scratch;
    return run;
}

void expect_text(const std::string& what, const std::string& expected, const std::string& actual,
                 const Values& values) {
    if (!matches(parse_template(expected), values, actual))
        ADD_FAILURE() << what << " differs (- expected, + actual):\n"
                      << describe_difference(expected, values, actual);
}

// Every file below `expected` must be at the same place below `actual` with the same content.
void expect_files(const std::string& expected, const std::string& actual, const Values& values) {
    if (!fs::is_directory(expected)) return;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(expected)) {
        if (entry.is_directory()) continue;
        const fs::path path = fs::path(actual) / expand(fs::relative(entry.path(), expected).string(), values);
        if (!fs::is_regular_file(path)) {
            ADD_FAILURE() << "the run left no file " << path;
            continue;
        }
        expect_text("file " + path.string(), read_file(entry.path().string()), read_file(path.string()), values);
    }
}

std::string in_scratch(const std::string& line, const Values& values) {
    const fs::path path = expand(line, values);
    return (path.is_absolute() ? path : fs::path(values.at("dir")) / path).lexically_normal().string();
}

void expect_absent(const CaseFiles& c, const Values& values) {
    for (const std::string& line : lines(c.text("absent"))) {
        const std::string path = in_scratch(line, values);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "the run left " << path;
    }
}

// "modes" lines: the permission bits in octal, a blank, the path. Windows keeps files private
// through their access lists, which these bits do not show: there the lines check that the
// file is there.
void expect_modes(const CaseFiles& c, const Values& values) {
    [[maybe_unused]] auto octal = [](unsigned long bits) {
        std::ostringstream text;
        text << std::oct << bits;
        return text.str();
    };
    for (const std::string& line : lines(c.text("modes"))) {
        const std::size_t blank = line.find(' ');
        const std::string path = in_scratch(line.substr(blank + 1), values);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        ASSERT_FALSE(error) << "no " << path;
#ifndef _WIN32
        const auto bits = static_cast<unsigned long>(status.permissions() & fs::perms::mask);
        EXPECT_EQ(octal(bits), octal(std::stoul(line.substr(0, blank), nullptr, 8)))
            << "mode of " << path;
#endif
    }
}

// With ZENMAR_CASE_OUTPUT set, what the run produced goes to $ZENMAR_CASE_OUTPUT/<case>/,
// with the values of the run, for the writer of a new case to read (never to copy unread).
void keep_output(const CaseFiles& c, const Values& values, const ProgramResult& result,
                 const std::vector<Server>& servers) {
    const char* root = std::getenv("ZENMAR_CASE_OUTPUT");
    if (root == nullptr || *root == '\0') return;
    const fs::path out = fs::path(root) / c.name;
    fs::create_directories(out);
    write_file((out / "stdout").string(), result.out);
    write_file((out / "exit").string(), std::to_string(result.exit_code) + "\n");
    std::string lines_of_values;
    for (const auto& [name, value] : values) lines_of_values += name + "=" + value + "\n";
    write_file((out / "values").string(), lines_of_values);
    for (const Server& s : servers) write_file((out / ("wire" + s.suffix)).string(), s.server->received());
}

}  // namespace

void run_case(const std::string& directory) {
    const CaseFiles c = read_case(directory);
#ifdef _WIN32
    if (c.has("windows-skip")) GTEST_SKIP() << lines(c.text("windows-skip")).at(0);
#endif
    if (!c.standard_ports().empty() && !can_listen_on_standard_ports())
        GTEST_SKIP() << "needs root for the standard ports";
#ifdef _WIN32
    // Runs that name no data directory expect it to be there, as /tmp is on Linux; a freshly
    // made Windows test machine may have no c:\temp yet.
    fs::create_directories(kDataDirectory);
#endif
    TempDir scratch;
    TempDir home;
    Values values = run_values(scratch.path(), home.path());
    const ExtractionCleanup cleanup(extraction_directory(values));
    copy_input_files(directory + "/files", scratch.path(), values);
    std::vector<Server> servers = start_servers(c, values);

    const ProgramResult result = run_zenmar(program_run(c, values, scratch.path()));
    for (Server& s : servers) EXPECT_TRUE(s.server->wait()) << "server" << s.suffix << ": " << s.server->failure();
    keep_output(c, values, result, servers);

    EXPECT_EQ(std::to_string(result.exit_code) + "\n", c.text("exit")) << "exit code";
    expect_text("stdout", c.text("stdout"), result.out, values);
    for (const Server& s : servers) expect_text("wire" + s.suffix, c.text("wire" + s.suffix), s.server->received(), values);
    expect_files(directory + "/expect-files", scratch.path(), values);
    expect_files(directory + "/expect-extracted", extraction_directory(values), values);
    expect_absent(c, values);
    expect_modes(c, values);
}

}  // namespace cases
