#include "mime/header_writer.h"

#include <cstring>
#include <sstream>

#include "core/base64.h"
#include "core/text_class.h"

namespace mime {

namespace {

// Bytes of text in one encoded word: 39 bytes give 52 base64 characters, at most 69 with the
// charset, so that even the first word fits a line after "Subject: ".
constexpr std::size_t kWordBytes = 39;
// Longest run without blanks that free text may hold unencoded.
constexpr std::size_t kLongestRun = 900;
// Longest quoted parameter value, and the most characters of one charset-form piece.
constexpr std::size_t kQuotedValue = 60;
constexpr std::size_t kPieceChars = 60;

bool is_wsp(char c) { return c == ' ' || c == '\t'; }

bool is_atext(char c) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    return b != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", b) != nullptr;
}

// A byte that a parameter value in the charset form may hold as it is.
bool is_attribute_char(char c) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    return b != 0 && std::strchr("!#$&+-.^_`|~", b) != nullptr;
}

bool is_printable(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F;
}

bool needs_encoding(std::string_view text) {
    std::size_t run = 0;
    for (char c : text) {
        if (!is_printable(c) && c != '\t') return true;
        run = is_wsp(c) ? 0 : run + 1;
        if (run > kLongestRun) return true;
    }
    return text.find("=?") != std::string_view::npos;
}

std::string base64_of(std::string_view bytes) {
    std::ostringstream out;
    Base64Encoder encoder(out, 0);
    encoder.write(bytes.data(), bytes.size());
    encoder.finish();
    std::string text = out.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string without_line_ends(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

// Where the line from `line_start` of `out` may be folded: the last blank that follows text
// of the line, or npos; `has_text` tells whether the line holds more than blanks.
std::size_t last_fold_point(const std::string& out, std::size_t line_start, bool& has_text) {
    std::size_t fold_at = std::string::npos;
    has_text = false;
    for (std::size_t i = line_start; i < out.size(); ++i) {
        if (is_wsp(out[i]) && has_text) fold_at = i;
        if (!is_wsp(out[i])) has_text = true;
    }
    return fold_at;
}

std::string header_line(std::string_view name, std::string_view value) {
    // The name and its colon are the first text of the line; the blank after the colon is no
    // place for a fold (readers would keep it at the start of the value).
    std::string out = std::string(name) + ": ";
    const std::string text = without_line_ends(value);
    out.reserve(out.size() + text.size() + text.size() / 32 + 2);
    std::size_t line_start = 0;
    std::size_t fold_at = std::string::npos;  // a blank of this line that a fold may precede
    bool has_text = false;                    // this line holds more than blanks so far
    for (char c : text) {
        if (out.size() - line_start >= kMaxLine) {  // no blank to fold at: break the run
            out += "\r\n ";
            line_start = out.size() - 1;
            has_text = false;
        }
        if (is_wsp(c) && has_text) fold_at = out.size();
        if (!is_wsp(c)) has_text = true;
        out += c;
        if (out.size() - line_start > kFoldWidth && fold_at != std::string::npos) {
            out.insert(fold_at, "\r\n");
            line_start = fold_at + 2;
            fold_at = last_fold_point(out, line_start + 1, has_text);
        }
    }
    out += "\r\n";
    return out;
}

std::string encoded_words(std::string_view text) {
    const bool utf8 = scan_text(text).kind != TextClass::other_8bit;
    const std::string start = utf8 ? "=?utf-8?B?" : "=?iso-8859-1?B?";
    std::string out;
    while (!text.empty()) {
        std::size_t take = text.size() < kWordBytes ? text.size() : kWordBytes;
        if (utf8)
            while (take > 1 && take < text.size() && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80)
                --take;
        if (!out.empty()) out += ' ';
        out += start + base64_of(text.substr(0, take)) + "?=";
        text.remove_prefix(take);
    }
    return out;
}

std::string unstructured_text(std::string_view text) {
    const std::string value = without_line_ends(text);
    return needs_encoding(value) ? encoded_words(value) : value;
}

std::string phrase_text(std::string_view text) {
    const std::string value = without_line_ends(text);
    if (value.empty()) return value;
    if (needs_encoding(value)) return encoded_words(value);
    bool atoms = !is_wsp(value.front()) && !is_wsp(value.back());
    for (std::size_t i = 0; i < value.size() && atoms; ++i)
        atoms = is_atext(value[i]) || (value[i] == ' ' && value[i - 1] != ' ');
    if (atoms) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::string address_list_text(const std::vector<AddressItem>& items) {
    auto mailbox = [](const Mailbox& box) {
        if (box.display_name.empty()) return box.address;
        return phrase_text(box.display_name) + " <" + box.address + ">";
    };
    std::string out;
    for (const AddressItem& item : items) {
        if (!out.empty()) out += ", ";
        if (item.is_group) out += phrase_text(item.group_name) + ":";
        for (std::size_t i = 0; i < item.mailboxes.size(); ++i) {
            if (item.is_group) out += i == 0 ? " " : ", ";
            out += mailbox(item.mailboxes[i]);
        }
        if (item.is_group) out += ";";
    }
    return out;
}

std::string mime_parameter(std::string_view attribute, std::string_view value) {
    const std::string name(attribute);
    bool plain = value.size() <= kQuotedValue;
    for (char c : value) plain = plain && is_printable(c);
    if (plain) {
        std::string out = "; " + name + "=\"";
        for (char c : value) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + '"';
    }
    static const char digits[] = "0123456789ABCDEF";
    std::vector<std::string> pieces(1, std::string(charset_of(scan_text(value).kind)) + "''");
    if (pieces[0] == "us-ascii''") pieces[0] = "utf-8''";
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        std::string one(1, c);
        if (!is_attribute_char(c)) one = {'%', digits[b >> 4], digits[b & 15]};
        if (pieces.back().size() + one.size() > kPieceChars) pieces.emplace_back();
        pieces.back() += one;
    }
    if (pieces.size() == 1) return "; " + name + "*=" + pieces[0];
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        out += "; " + name + "*" + std::to_string(i) + "*=" + pieces[i];
    return out;
}

}  // namespace mime
