#include "core/address_list.h"

#include <cstddef>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_special(char c) {
    return c == ',' || c == ';' || c == ':' || c == '<' || c == '>' || c == '(' || c == ')' ||
           c == '"';
}

// One word of a mailbox: an atom run or a quoted string, with what preceded it.
struct Word {
    std::string text;   // unescaped content
    std::string raw;    // as it would be written in an address (quoted strings keep quotes)
    bool spaced = false;  // white space or a comment came before it
};

class ListScanner {
public:
    // CR and LF are dropped: a folded list reads as one line, and no address taken from the
    // list can end a command or header line early.
    explicit ListScanner(std::string_view text) {
        storage_.reserve(text.size());
        for (char c : text)
            if (c != '\r' && c != '\n') storage_ += c;
        text_ = storage_;
    }
    ListScanner(const ListScanner&) = delete;  // text_ points into storage_
    ListScanner& operator=(const ListScanner&) = delete;

    std::vector<AddressItem> parse() {
        std::vector<AddressItem> items;
        while (at_ < text_.size()) parse_element(items);
        return items;
    }

private:
    bool more() const { return at_ < text_.size(); }
    char peek() const { return text_[at_]; }

    // Text of a comment or quoted string up to its closing `close`, escapes resolved.
    std::string delimited(char close, bool nests) {
        std::string out;
        int depth = 1;
        while (more()) {
            char c = text_[at_++];
            if (c == '\\' && more()) {
                out += text_[at_++];
                continue;
            }
            if (nests && c == '(') ++depth;
            if (c == close && --depth == 0) break;
            out += c;
        }
        return out;
    }

    // Skips blanks and comments; the last comment read goes to `comment`. Results: true when
    // anything was skipped.
    bool skip_space(std::string& comment) {
        const std::size_t start = at_;
        while (more()) {
            if (is_blank(peek())) {
                ++at_;
            } else if (peek() == '(') {
                ++at_;
                comment = delimited(')', true);
            } else {
                break;
            }
        }
        return at_ != start;
    }

    Word read_word(bool spaced) {
        Word word;
        word.spaced = spaced;
        if (peek() == '"') {
            ++at_;
            word.text = delimited('"', false);
            word.raw.push_back('"');
            for (char c : word.text) {
                if (c == '"' || c == '\\') word.raw += '\\';
                word.raw += c;
            }
            word.raw += '"';
            return word;
        }
        while (more() && !is_blank(peek()) && !is_special(peek())) word.text += text_[at_++];
        word.raw = word.text;
        return word;
    }

    // The address inside angle brackets: blanks and comments dropped, a source route cut off.
    std::string angle_address() {
        std::string address;
        std::string ignored;
        while (more() && peek() != '>') {
            if (skip_space(ignored)) continue;
            if (peek() == '"') {
                address += read_word(false).raw;
            } else {
                address += text_[at_++];
            }
        }
        if (more()) ++at_;  // '>'
        // A source route ("@relay,@other:") ends at the first ':' outside a quoted string.
        const std::size_t route_end = address.find(':');
        if (!address.empty() && address[0] == '@' && route_end < address.find('"'))
            address.erase(0, route_end + 1);
        return address;
    }

    void parse_element(std::vector<AddressItem>& items);

    std::string storage_;
    std::string_view text_;
    std::size_t at_ = 0;
    bool in_group_ = false;
};

std::string joined_words(const std::vector<Word>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (!out.empty() && words[i].spaced) out += ' ';
        out += words[i].text;
    }
    return out;
}

// A mailbox without angle brackets: the last run of adjoining words that holds an '@' (else
// the last run) is the address, the words before it the display name, else the comment.
Mailbox bare_mailbox(const std::vector<Word>& words, const std::string& comment) {
    std::size_t run_start = 0, best_start = 0, best_end = words.size();
    bool best_has_at = false;
    for (std::size_t i = 0; i <= words.size(); ++i) {
        if (i < words.size() && (i == run_start || !words[i].spaced)) continue;
        bool has_at = false;
        for (std::size_t k = run_start; k < i; ++k) has_at = has_at || words[k].raw.find('@') != std::string::npos;
        if (has_at || !best_has_at) {
            best_start = run_start;
            best_end = i;
            best_has_at = has_at;
        }
        run_start = i;
    }
    Mailbox box;
    for (std::size_t k = best_start; k < best_end; ++k) box.address += words[k].raw;
    box.display_name = best_start > 0 ? joined_words(words, 0, best_start) : comment;
    return box;
}

void ListScanner::parse_element(std::vector<AddressItem>& items) {
    std::vector<Word> words;
    std::string comment;
    std::string address;
    bool angle = false;
    bool member = in_group_;  // the mailbox read here belongs to the open group
    while (more()) {
        const bool spaced = skip_space(comment);
        if (!more()) break;
        const char c = peek();
        if (c == ',' || c == ';') {
            ++at_;
            if (c == ';') in_group_ = false;
            break;
        }
        if (c == ':' && !in_group_ && !angle) {
            ++at_;
            AddressItem group;
            group.is_group = true;
            group.group_name = joined_words(words, 0, words.size());
            items.push_back(std::move(group));
            in_group_ = member = true;
            words.clear();
            comment.clear();
        } else if (c == '<') {
            ++at_;
            std::string inside = angle_address();
            if (!angle) address = std::move(inside);  // the first one counts
            angle = true;
        } else if (c == '>' || c == ')' || c == ':') {
            ++at_;  // a stray special: skipped
        } else if (!angle) {
            words.push_back(read_word(spaced));
        } else {
            read_word(spaced);  // text after the angle address: dropped
        }
    }
    Mailbox box;
    if (angle) {
        box.address = std::move(address);
        box.display_name = words.empty() ? comment : joined_words(words, 0, words.size());
    } else if (!words.empty()) {
        box = bare_mailbox(words, comment);
    } else {
        return;  // an empty element
    }
    if (member) {
        items.back().mailboxes.push_back(std::move(box));
        return;
    }
    AddressItem item;
    item.mailboxes.push_back(std::move(box));
    items.push_back(std::move(item));
}

}  // namespace

std::vector<AddressItem> parse_address_list(std::string_view text) { return ListScanner(text).parse(); }

std::vector<std::string> list_addresses(std::string_view text) {
    std::vector<std::string> addresses;
    for (const AddressItem& item : parse_address_list(text))
        for (const Mailbox& box : item.mailboxes)
            if (!box.address.empty()) addresses.push_back(box.address);
    return addresses;
}
