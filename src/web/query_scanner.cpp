/*
 * Turns the web server's arguments into options in three steps: join_query builds one string,
 * separate_query rewrites its separators, and scan_query cuts it at the blanks and colons that
 * step left. The copy functions then trim a raw value by the rule its option needs. Nothing here
 * decodes, so '+' stays as it is.
 */
#include "web/query_scanner.h"

namespace {

constexpr std::size_t kScanStart = 4;  // the scan begins after "-cgi"

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string join_query(int argc, const char* const argv[]) {
    std::string query;
    if (argc < 2 || argv == nullptr) return query;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) query += '+';
        if (argv[i] != nullptr) query += argv[i];
    }
    return query;
}

void separate_query(std::string& query) {
    for (char& c : query) {
        if (c == '&' || c == '?')
            c = ' ';
        else if (c == '=')
            c = ':';
    }
}

bool starts_an_item(std::string_view query, std::size_t at) {
    if (at < kScanStart || at >= query.size() || query[at] != '-') return false;
    if (at == kScanStart) return true;
    // Accepts "-cgi=-to=x", which reads "-cgi:-to:x" once separated: the item begins at 5.
    if (at == kScanStart + 1 && query[kScanStart] == ':') return true;
    return query[at - 1] == ' ';
}

std::vector<QueryOption> scan_query(std::string_view query) {
    std::vector<QueryOption> options;
    // Moves on by one character, not past the value just read, so an item inside that value is
    // still found.
    for (std::size_t start = kScanStart; start < query.size(); ++start) {
        if (!starts_an_item(query, start)) continue;
        // The name stops at the next blank at the latest, the value at the one after: every
        // stretch between two blanks is read by two options at most.
        std::size_t name_end = query.find_first_of(":\\ ", start);
        if (name_end == std::string_view::npos) name_end = query.size();
        QueryOption option;
        option.name = query.substr(start, name_end - start);
        if (name_end < query.size()) {
            // After a name ended by a blank, the next item is taken as the value too: "-cgi-a
            // -b:x" gives "-a" with "-b:x", then "-b" with "x".
            std::size_t value_start = name_end + 1;  // the ':' (or whatever ended the name)
            // A further ':' does not end the value: "-s:re:x" gives "re:x".
            std::size_t value_end = query.find_first_of("\\ ", value_start);
            if (value_end == std::string_view::npos) value_end = query.size();
            option.value = query.substr(value_start, value_end - value_start);
        }
        options.push_back(std::move(option));
    }
    return options;
}

std::string word_copy(std::string_view value) {
    std::size_t begin = 0;
    while (begin < value.size() && is_white(value[begin])) ++begin;
    std::size_t end = begin;
    while (end < value.size() && !is_white(value[end])) ++end;
    return std::string(value.substr(begin, end - begin));
}

std::string quoted_copy(std::string_view value) {
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    // Without a closing quote find gives npos, and substr then takes the whole rest.
    return std::string(value.substr(0, value.find('"')));
}

// Unlike quoted_copy it reads on past inner quotes: "a","b" in quotes becomes a,b.
std::string list_copy(std::string_view value) {
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    std::string copy;
    for (char c : value)
        if (c != '"') copy += c;
    return copy;
}
