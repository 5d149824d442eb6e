/*
 * Relates a CGI run's arguments to the words of QUERY_STRING, and does nothing unless
 * GATEWAY_INTERFACE is set. A run without arguments can get its words from here, while a run with
 * arguments is checked against them. Both sides split the query with search_words.
 */
#include "cli/query_arguments.h"

#include <optional>
#include <string_view>

#include "platform/files.h"
#include "web/search_words.h"

std::vector<std::string> cgi_query_arguments() {
    if (platform::get_environment("GATEWAY_INTERFACE") == nullptr) return {};
    const char* query = platform::get_environment("QUERY_STRING");
    if (query == nullptr) return {};
    std::optional<std::vector<std::string>> words = search_words(query);
    if (!words || std::string_view(words->front()).substr(0, 4) != "-cgi") return {};
    return std::move(*words);
}

bool arguments_from_foreign_query(int argc, const char* const argv[]) {
    if (argc <= 1 || std::string_view(argv[1]).substr(0, 4) == "-cgi") return false;
    if (platform::get_environment("GATEWAY_INTERFACE") == nullptr) return false;
    const char* query = platform::get_environment("QUERY_STRING");
    if (query == nullptr) return false;
    const std::optional<std::vector<std::string>> words = search_words(query);
    // Equal counts also keep the index i - 1 below within the list.
    if (!words || words->size() != static_cast<std::size_t>(argc - 1)) return false;
    for (int i = 1; i < argc; ++i)
        if ((*words)[static_cast<std::size_t>(i - 1)] != argv[i]) return false;
    return true;
}
