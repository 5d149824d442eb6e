/*
 * Splits and decodes a query in a single pass, and gives up the whole list at the first byte that
 * cannot belong to an argument.
 */
#include "web/search_words.h"

#include "core/text_helpers.h"

std::optional<std::vector<std::string>> search_words(std::string_view query) {
    if (query.empty() || query.find('=') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        if (c == '\0') {
            return std::nullopt;
        } else if (c == '+') {
            words.emplace_back();
        } else if (c != '%') {
            words.back().push_back(c);
        } else {
            // An escape takes three bytes from i on: "a%4" stops here, before query[i + 2] could
            // be read past the end.
            if (query.size() - i < 3) return std::nullopt;
            const int high = hex_value(query[i + 1]);
            const int low = hex_value(query[i + 2]);
            if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
            words.back().push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
    }
    return words;
}
