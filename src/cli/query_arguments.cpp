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
