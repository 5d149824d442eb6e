#include "cli/option_warnings.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <vector>

#include "cli/help_text.h"
#include "cli/option_loop.h"
#include "web/run_options.h"

namespace {

// Options of the web face's query: on the command line they do nothing.
constexpr std::string_view web_only_options[] = {
    "-auth", "-reply", "-title", "-get:", "-logout", "-post", "-upload", "-redirect:", "-mime:",
};

// "-sbj:x" -> "-sbj:", "-foo" -> "-foo".
std::string_view name_part(std::string_view arg) {
    const std::size_t colon = arg.find(':');
    return colon == std::string_view::npos ? arg : arg.substr(0, colon + 1);
}

// The name without its leading dashes, in lowercase: what two names are compared by.
std::string stem(std::string_view name) {
    name.remove_prefix(std::min(name.find_first_not_of('-'), name.size()));
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool has_colon(std::string_view name) { return !name.empty() && name.back() == ':'; }

// Edits (insert, delete, replace, swap of two neighbours) that turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

bool is_web_only(std::string_view arg) {
    return std::any_of(std::begin(web_only_options), std::end(web_only_options),
                       [arg](std::string_view name) {
                           if (has_colon(name)) name.remove_suffix(1);
                           return arg == name || (arg.substr(0, name.size()) == name &&
                                                  arg.size() > name.size() && arg[name.size()] == ':');
                       });
}

// True when `arg` is an option read as a number whose value does not begin with one (blanks
// and a sign before its digits allowed): it is read as 0, which turns off or leaves alone what
// the option sets. -cnt: refuses such a value itself, and -msg: is a text too.
bool lacks_its_number(std::string_view arg) {
    if (!is_number_option(arg) || arg.substr(0, 5) == "-cnt:" || arg.substr(0, 5) == "-msg:")
        return false;
    std::string_view value = arg.substr(arg.find(':') + 1);
    value.remove_prefix(std::min(value.find_first_not_of(" \t\n\v\f\r"), value.size()));
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) value.remove_prefix(1);
    return value.empty() || std::isdigit(static_cast<unsigned char>(value[0])) == 0;
}

// The argument as it can be shown on one line of a terminal.
std::string printable(std::string_view arg) {
    std::string text(arg);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

}  // namespace

std::string_view nearest_option(std::string_view arg) {
    const std::string key = stem(name_part(arg));
    const std::string key_word = has_colon(key) ? key.substr(0, key.size() - 1) : key;
    // Close enough: two edits for a short name, more for a longer one.
    const std::size_t allowed = std::max<std::size_t>(2, key_word.size() / 2);
    std::string_view best;
    std::size_t best_distance = allowed + 1;
    std::string_view abbreviated;  // "-a:" for "-attach:": the longest option word the name begins with
    bool best_shares_first = false;
    for (const std::string_view name : command_line_option_names()) {
        const std::string candidate = stem(name);
        // A name that begins with another letter is a slip of one key at most ("-bcc:" for
        // "-cc:"); a name of one letter is told apart by that letter alone ("-x" is not "-v").
        const bool shares_first = !key.empty() && !candidate.empty() && key[0] == candidate[0];
        if (key_word.size() <= 1 && !shares_first) continue;
        const std::size_t distance = edit_distance(key, candidate);
        if (!shares_first && distance > 1) continue;
        if (distance < best_distance ||
            (distance == best_distance && !best.empty() && shares_first && !best_shares_first)) {
            best = name;
            best_distance = distance;
            best_shares_first = shares_first;
        }
        const std::string word = has_colon(candidate) ? candidate.substr(0, candidate.size() - 1)
                                                      : candidate;
        const bool colon_fits = !has_colon(key) || has_colon(candidate);
        if (colon_fits && key_word.size() > word.size() && key_word.compare(0, word.size(), word) == 0 &&
            word.size() > stem(abbreviated).size())
            abbreviated = name;
    }
    return best.empty() ? abbreviated : best;
}

std::string unknown_option_warning(std::string_view arg, std::string_view previous) {
    const std::string shown = printable(arg);
    if (is_command_line_option(arg)) {
        if (lacks_its_number(arg))
            return "zenmar: the value of " + shown + " is not a number (read as 0)";
        return {};
    }
    if (arg.substr(0, 4) == "-cgi")
        return "zenmar: " + shown + " is taken only as the first argument (the web face's query); ignored";
    if (is_help_argument(arg) || is_version_argument(arg))
        return "zenmar: " + shown + " is taken only as the first argument; ignored";
    if (is_web_only(arg))
        return "zenmar: " + shown + " is an option of the web face's query (-cgi:...) only; ignored";
    std::string line = "zenmar: unknown option " + shown;
    // A loose word (no dash, no colon) is most often a value split off its option by a blank.
    const bool loose_word = arg.empty() || (arg[0] != '-' && arg.find(':') == std::string_view::npos);
    if (!loose_word) {
        if (const std::string_view nearest = nearest_option(arg); !nearest.empty())
            line += " (did you mean " + std::string(nearest) + "?)";
    } else if (has_colon(previous) && is_command_line_option(previous)) {
        line += " (the value of " + printable(previous) + "? write it without a blank: " +
                printable(previous) + shown + ")";
    }
    return line;
}

void warn_unknown_options(int argc, const char* const argv[], std::ostream& err) {
    for (int i = 1; i < argc; ++i)
        if (const std::string line = unknown_option_warning(argv[i], i > 1 ? argv[i - 1] : "");
            !line.empty())
            err << line << '\n';
    err.flush();
}

std::string misplaced_message_number_warning(const RunOptions& options) {
    // The face rule of the run: -from:, or no -user:, makes it a send.
    if (!options.from.empty() || options.user.empty() || options.text.empty()) return {};
    return "zenmar: -msg:" + printable(options.text) +
           " before -user: is a message text, not a message number; write -user: first";
}
