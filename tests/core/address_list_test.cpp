// The address list parser: what a mail reader makes of a list, for the shapes people write and
// the broken ones they also write.
#include <gtest/gtest.h>

#include <string>

#include "core/address_list.h"

namespace {

// The list as "name<address>" per mailbox, "group:[...]" per group, joined by " | ".
std::string shown(const std::string& list) {
    std::string out;
    for (const AddressItem& item : parse_address_list(list)) {
        if (!out.empty()) out += " | ";
        std::string boxes;
        for (const Mailbox& box : item.mailboxes) {
            if (!boxes.empty()) boxes += ", ";
            boxes += box.display_name + "<" + box.address + ">";
        }
        out += item.is_group ? item.group_name + ":[" + boxes + "]" : boxes;
    }
    return out;
}

TEST(AddressList, ReadsWhatReadersRead) {
    const struct {
        std::string list;
        std::string items;
    } cases[] = {
        {"a@x", "<a@x>"},
        {" a@x , b@y ", "<a@x> | <b@y>"},
        {"\"Doe, John\" <jd@example.org>, ann@x", "Doe, John<jd@example.org> | <ann@x>"},
        {"John Q. Public <jq@x>", "John Q. Public<jq@x>"},
        {"\"a \\\"b\\\" \\\\ c\" <q@x>", "a \"b\" \\ c<q@x>"},
        {"jd@x (John, Doe)", "John, Doe<jd@x>"},
        {"Name (a comment) <a@x> (another)", "Name<a@x>"},
        {"team: a@x, \"B, b\" <b@y>; c@z", "team:[<a@x>, B, b<b@y>] | <c@z>"},
        {"undisclosed-recipients:;", "undisclosed-recipients:[]"},
        {",, a@x ,,", "<a@x>"},
        {"<@relay.example,@other:a@x>", "<a@x>"},
        {"\"a b\"@x", "<\"a b\"@x>"},
        {"Bob bob@x", "Bob<bob@x>"},
        {"<a@x> trailing <b@y>", "<a@x>"},
        // line breaks are dropped: a folded list reads as one line
        {"\"Doe,\r\n John\" <jd@x>,\r\n b@y", "Doe, John<jd@x> | <b@y>"},
        // broken lists never fail: an open quote or comment runs to the end
        {"\"open <a@x>", "<\"open <a@x>\">"},
        {"a@x (open, b@y", "open, b@y<a@x>"},
        {"<a@x", "<a@x>"},
        {"", ""},
        {"(only a comment)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.list), c.items) << c.list;
}

TEST(AddressList, AddressesIncludeGroupMembersInOrder) {
    EXPECT_EQ(list_addresses("x@a, team: \"B, b\" <b@y>, c@z;, <>, d@w"),
              (std::vector<std::string>{"x@a", "b@y", "c@z", "d@w"}));
}

}  // namespace
