// The split of a CGI query into argument words, as a web server that follows the search-string
// rule makes them.
#include "web/search_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Words = std::optional<std::vector<std::string>>;

struct WordsCase {
    std::string query;
    Words expected;
};

TEST(SearchWords, QueriesSplitAtPlusAndDecodeEachWord) {
    const std::vector<WordsCase> cases = {
        {"-cgi:-host:127.0.0.1&-auth&-html&-br", Words{{"-cgi:-host:127.0.0.1&-auth&-html&-br"}}},
        {"-cgi:-host:mail+gw&-html", Words{{"-cgi:-host:mail", "gw&-html"}}},
        // Runs of '+' keep their empty words: joined again, the query comes back whole.
        {"a++b", Words{{"a", "", "b"}}},
        {"+a+", Words{{"", "a", ""}}},
        {"+", Words{{"", ""}}},
        // An encoded '+' is text of its word; an encoded '=' is no form field.
        {"-cgi:-s:a%2Bb", Words{{"-cgi:-s:a+b"}}},
        {"-cgi:-to%3Dx", Words{{"-cgi:-to=x"}}},
        {"%2dcgi%3A%7e%C3%A9%ff", Words{{"-cgi:~\xC3\xA9\xFF"}}},
        {"%01", Words{{"\x01"}}},
        // No argument list at all: nothing to split, a form's fields, a word that cannot be made.
        {"", std::nullopt},
        {"-cgi:-to=x", std::nullopt},
        {"-cgi:-s:a+b=", std::nullopt},
        {"-cgi:-s:%00", std::nullopt},
        {"a+%00+b", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"-cgi:%zz", std::nullopt},
        {"-cgi:%4", std::nullopt},
        {"-cgi:%4g", std::nullopt},
        {"-cgi:%", std::nullopt},
        {"%+a", std::nullopt},
    };
    for (const WordsCase& c : cases) EXPECT_EQ(search_words(c.query), c.expected) << c.query;
}

TEST(SearchWords, LongQueriesKeepEveryWord) {
    std::string query = "-cgi:-s:";
    for (int i = 0; i < 100000; ++i) query += "w%41+";
    const Words words = search_words(query);
    ASSERT_TRUE(words.has_value());
    ASSERT_EQ(words->size(), 100001u);
    EXPECT_EQ(words->front(), "-cgi:-s:wA");
    EXPECT_EQ((*words)[99999], "wA");
    EXPECT_EQ(words->back(), "");
}

}  // namespace
