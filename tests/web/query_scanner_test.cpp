// The query scanner's items: where an option begins, and what its name and value are.
#include "web/query_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The options of a separated query as "name=value|name=value".
std::string scanned(std::string_view query) {
    std::string text;
    for (const QueryOption& option : scan_query(query)) {
        if (!text.empty()) text += '|';
        text += option.name + "=" + option.value;
    }
    return text;
}

// An option begins at the first item (right after "-cgi" or after its ':') and after a blank
// only; every other '-' belongs to the name or value it stands in.
TEST(QueryScanner, OptionsBeginOnlyWhereAnItemBegins) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-cgi:-s:re-send", "-s=re-send"},
        {"-cgi:-to:john-doe@x -s:a", "-to=john-doe@x|-s=a"},
        {"-cgi:-pass:se-t -html", "-pass=se-t|-html="},
        {"-cgi-html", "-html="},
        {"-cgi -html", "-html="},
        {"-cgi:x-y -z", "-z="},             // text before the first item is none
        {"-cgi:-a--b", "-a--b="},
        {"-cgi:-x\\-y", "-x=-y"},           // a '\' ends the name, but begins no item
        {"-cgi:-html -br", "-html=-br|-br="},  // a name ended by the blank takes the next word
        {"-cgi:  -a", "-a="},
        {"-cgi: - - -", "-=-|-=-|-="},
        {"-cgi", ""},
        {"-cg-x", ""},                      // the first four characters are never scanned
        {"", ""},
    };
    for (const auto& [query, expected] : cases) EXPECT_EQ(scanned(query), expected) << query;
}

// A query of nothing but dashes is one item: one option, whatever its length.
TEST(QueryScanner, ARunOfDashesIsOneOption) {
    const std::string query = "-cgi:" + std::string(200000, '-');
    const std::vector<QueryOption> options = scan_query(query);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].name.size(), 200000u);
}

}  // namespace
