// libFuzzer target of the address list parser and the header lines written from its result:
// any bytes as a recipient list (a command line, a web form, a batch text or a scanned message
// may give them).
//
// What must hold: no name or address holds a line end, and no address starts or ends with a
// blank; the To line written from the list is CR LF lines of at most 998 octets, each after the
// first starting with a blank; and when every address is a plain one (no quotes, brackets,
// comments or specials), reading the written line again gives the same addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/address_list.h"
#include "mime/header_writer.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool has_line_end(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

bool is_plain_address(std::string_view address) {
    if (address.empty()) return false;
    for (char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || b >= 0x7F || std::string_view("\"<>()[],;:\\").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

void check_lines(const std::string& lines) {
    check(lines.size() >= 2 && lines.substr(lines.size() - 2) == "\r\n");
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find("\r\n", start);
        check(end != std::string::npos);
        const std::string_view line(lines.data() + start, end - start);
        check(line.size() <= mime::kMaxLine && !has_line_end(line));
        if (start > 0) check(!line.empty() && (line[0] == ' ' || line[0] == '\t'));
        start = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<AddressItem> items = parse_address_list(text);
    bool plain = true;
    std::vector<std::string> addresses;
    for (const AddressItem& item : items) {
        check(!has_line_end(item.group_name));
        check(item.is_group || item.mailboxes.size() == 1);
        for (const Mailbox& box : item.mailboxes) {
            check(!has_line_end(box.display_name) && !has_line_end(box.address));
            if (!box.address.empty()) {
                check(box.address.front() != ' ' && box.address.back() != ' ');
                addresses.push_back(box.address);
            }
            plain = plain && is_plain_address(box.address);
        }
    }
    check(list_addresses(text) == addresses);
    const std::string written = mime::address_list_text(items);
    check_lines(mime::header_line("To", written));
    if (plain) check(list_addresses(written) == addresses);
    return 0;
}
