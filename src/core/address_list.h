// Address lists as mail header fields and the recipient options write them: mailboxes
// separated by commas, each a bare address ("ann@example.org"), an address in angle brackets
// after a display name ("Doe, John" <jd@example.org>), or an address with a comment
// (jd@example.org (John Doe)); groups ("team: a@x, b@y;") hold mailboxes of their own.
//
// The parser is lenient: it never fails, reads any bytes, and gives what a mail reader would
// make of the text. Quoted strings and comments keep their commas, colons and angle brackets;
// a backslash in them takes the next byte literally. Empty elements are skipped. CR and LF
// bytes are dropped before the list is read (a folded list reads as one line), so no part of
// the result holds one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Mailbox {
    std::string display_name;  // unquoted and unescaped; empty when there is none
    std::string address;       // the address as written, without blanks, comments or brackets
};

// One element of a list: a mailbox (is_group false, `mailboxes` holds it), or a group with its
// name and members (possibly none).
struct AddressItem {
    bool is_group = false;
    std::string group_name;
    std::vector<Mailbox> mailboxes;
};

std::vector<AddressItem> parse_address_list(std::string_view text);

// The addresses of every mailbox of the list, groups' members included, in order: the
// addresses an envelope names. Mailboxes without an address are left out.
std::vector<std::string> list_addresses(std::string_view text);
