// The hosts a web request may name: the match against the site's list, and the refusal page
// text that ends the request.
#include "web/served_hosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/web_pages.h"
#include "web_fixture.h"

namespace {

using web_testing::CapturedOutput;

TEST(ServedHosts, ListedHostsMatchInAnyLetterCaseOnly) {
    const std::vector<std::string> hosts = {"mail.example", "Relay.Example", "127.0.0.1"};
    const struct {
        std::string host;
        bool served;
    } cases[] = {
        {"mail.example", true},
        {"MAIL.EXAMPLE", true},
        {"relay.example", true},
        {"127.0.0.1", true},
        {"mail.example.", false},
        {"mail.example ", false},
        {"mail", false},
        {"xmail.example", false},
        {"127.0.0.10", false},
        {"localhost", false},
        {"", false},
        {std::string("mail.example\0x", 14), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_served_host(hosts, c.host), c.served) << c.host;
    EXPECT_FALSE(is_served_host({}, "localhost"));
}

// The refusal line shows the host as page text.
TEST(ServedHosts, RefusalShowsTheHostAsPageText) {
    EXPECT_EQ(unserved_host_refusal("<b>evil</b>&"),
              "Refused: the host &lt;b&gt;evil&lt;/b&gt;&amp; is not one this site serves");
    EXPECT_EQ(unserved_host_refusal(std::string("relay.example\0<x>", 17)),
              "Refused: the host relay.example is not one this site serves");
}

}  // namespace
