// zenmar --help and --version, and that the help text, the manual page and the bash completion
// name every option the program takes.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>

#include "cli/option_loop.h"
#include "support/run_program.h"

using testing_support::read_file;
using testing_support::run_zenmar;

namespace {

TEST(Help, EveryWayOfAskingPrintsTheSameTextAndSucceeds) {
    const auto reference = run_zenmar({"--help"});
    ASSERT_EQ(reference.exit_code, 0);
    EXPECT_EQ(reference.err, "");
    for (const char* line : {"Sender", "Reader", "Web face", "Connection, TLS and login",
                             "Exit status:", "  1  the usage text", "man zenmar", "Examples:"})
        EXPECT_NE(reference.out.find(line), std::string::npos) << line;
    // getline drops the line end, so the limit is 80 bytes of text and a line of exactly 80 still
    // passes.
    std::istringstream lines(reference.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;

    // In the last row the other arguments follow --help. The request for help wins over them, and
    // the empty standard error below means that -bogus draws no warning either.
    const std::vector<std::vector<std::string>> asks = {
        {"-h"}, {"-?"}, {"-help"}, {"--help", "-from:a@example.org", "-bogus"}};
    for (const auto& args : asks) {
        const auto r = run_zenmar(args);
        EXPECT_EQ(r.exit_code, 0) << args[0];
        EXPECT_EQ(r.out, reference.out) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
}

TEST(Help, VersionNamesTheReleaseAndTheTlsLibrary) {
    for (const char* ask : {"--version", "-version"}) {
        const auto r = run_zenmar({ask});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        // regex_match has to cover the whole output, and the dot does not match a line end. A
        // third line, or a missing last line end, therefore fails the test.
        EXPECT_TRUE(std::regex_match(r.out, std::regex("zenmar [0-9]+\\.[0-9]+\\.[0-9]+\nTLS: OpenSSL .+\n")))
            << r.out;
    }
}

// Whether `text` names the option `name` as a word of its own: "-t" is not found in "-to:",
// "-tls" or "--t".
bool mentions(const std::string& text, const std::string& name) {
    // The colon counts as part of a name, so "-s" is not found in "-s:". The cast is needed
    // because isalnum is undefined for a negative char, which a byte above 127 can be.
    const auto part_of_name = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':';
    };
    // A rejected hit does not end the search: it goes on one character further, so "-tls or -t"
    // still yields "-t" at its second place.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        const bool starts = at == 0 || !part_of_name(text[at - 1]);
        // A name that ends in a colon is complete there and may run straight into its value, as
        // "-host:" does in "-host:mail". Any other name needs a character that cannot belong to a
        // name, or the end of the text, behind it.
        const bool ends = name.back() == ':' || end == text.size() || !part_of_name(text[end]);
        if (starts && ends) return true;
    }
    return false;
}

// The manual page as its reader sees the option names: "\-host:" is "-host:".
std::string man_page_text() {
    std::string page = read_file(ZENMAR_SOURCE_DIR "/doc/zenmar.1");
    std::string text;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Only the backslash is skipped; the next round appends the hyphen. Other escapes stay as
        // they are, so a name right behind "\fB" follows a letter and mentions() does not count
        // it.
        if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') continue;
        text += page[i];
    }
    return text;
}

TEST(Help, HelpManualPageAndCompletionNameEveryOption) {
    const std::string help = run_zenmar({"--help"}).out;
    const std::string man = man_page_text();
    const std::string completion = read_file(ZENMAR_SOURCE_DIR "/completion/zenmar.bash");
    // An empty text would otherwise give one failure for each option in the loop below.
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(completion.empty());
    // The names come from the program, not from a list kept here, so a name added there has to
    // appear in all three texts before this test passes.
    for (const std::string_view option : command_line_option_names()) {
        const std::string name(option);
        EXPECT_TRUE(mentions(help, name)) << "help text lacks " << name;
        EXPECT_TRUE(mentions(man, name)) << "manual page lacks " << name;
        EXPECT_TRUE(mentions(completion, name)) << "completion lacks " << name;
    }
    // The options of the web face's query are no command-line options, but documented as well.
    for (const char* name : {"-cgi:", "-auth", "-reply", "-title", "-get:", "-logout", "-post",
                             "-upload", "-redirect:", "-mime:"}) {
        EXPECT_TRUE(mentions(help, name)) << "help text lacks " << name;
        EXPECT_TRUE(mentions(man, name)) << "manual page lacks " << name;
    }
    // These two are looked up apart from the loop over the program's names, and only in the manual
    // page and the completion.
    for (const char* name : {"--help", "--version"}) {
        EXPECT_TRUE(mentions(man, name)) << name;
        EXPECT_TRUE(mentions(completion, name)) << name;
    }
}

TEST(Help, ManualPageCarriesTheProgramsVersion) {
    const std::string version = run_zenmar({"--version"}).out;
    const std::string release = version.substr(0, version.find('\n'));  // "zenmar 1.2.3"
    const std::string page = read_file(ZENMAR_SOURCE_DIR "/doc/zenmar.1");
    const std::string title = page.substr(0, page.find('\n'));
    // The quotes are part of what is searched for, so the title must hold the release as a whole
    // quoted field: "zenmar 1.2.3" is not found in "zenmar 1.2.30".
    EXPECT_NE(title.find('"' + release + '"'), std::string::npos) << title << " vs " << release;
}

}  // namespace
