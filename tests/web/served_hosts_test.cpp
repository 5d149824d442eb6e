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

// The refusal ends the header block as a face would: a page gets the intake's notes first, a
// -get delivery none; the host is page text.
TEST(ServedHosts, RefusalIsOnePageLineAfterTheHeaderBlock) {
    RunOptions page;
    page.site.hosts = {"mail.example"};
    page.host = "<b>evil</b>&";
    page.page_notes = "NOT MATCHED: -x\n";
    CapturedOutput page_out;
    EXPECT_EQ(refuse_unserved_host(page), 1);
    EXPECT_EQ(page_out.text(), "\nNOT MATCHED: -x\n"
                               "Refused: the host &lt;b&gt;evil&lt;/b&gt;&amp; is not one this site serves\n");

    RunOptions file = page;
    file.host = "relay.example";
    set_file_delivery(file, "a.zip");
    CapturedOutput file_out;
    EXPECT_EQ(refuse_unserved_host(file), 1);
    EXPECT_EQ(file_out.text(), "\nRefused: the host relay.example is not one this site serves\n");

    RunOptions served = page;
    served.host = "Mail.Example";
    CapturedOutput served_out;
    EXPECT_EQ(refuse_unserved_host(served), 0);
    EXPECT_EQ(served_out.text(), "");
}

}  // namespace
