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

std::vector<QueryOption> scan_query(std::string_view query) {
    std::vector<QueryOption> options;
    std::size_t cursor = query.size() < kScanStart ? query.size() : kScanStart;
    for (;;) {
        std::size_t start = query.find('-', cursor);
        if (start == std::string_view::npos) break;
        std::size_t name_end = query.find_first_of(":\\ ", start);
        if (name_end == std::string_view::npos) name_end = query.size();
        QueryOption option;
        option.name = query.substr(start, name_end - start);
        option.start = start;
        option.end = name_end;
        if (name_end < query.size()) {
            std::size_t value_start = name_end + 1;  // the ':' (or whatever ended the name)
            std::size_t value_end = query.find_first_of("\\ ", value_start);
            if (value_end == std::string_view::npos) value_end = query.size();
            option.value = query.substr(value_start, value_end - value_start);
            option.end = value_end;
        }
        options.push_back(std::move(option));
        cursor = start + 1;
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
    return std::string(value.substr(0, value.find('"')));
}

std::string list_copy(std::string_view value) {
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    std::string copy;
    for (char c : value)
        if (c != '"') copy += c;
    return copy;
}
