/*
 * Splits text with placeholders into pieces, then either writes it out with a run's values filled
 * in or holds a program's real output against it. Both expand and matches walk the pieces of
 * parse_template from front to back; value_of supplies the text of a value piece and shape_length
 * measures what a pattern covers. describe_difference parses the expected text again line by line
 * and uses matches as its test of equal lines. A bad template throws std::runtime_error, while
 * output that differs is a plain false.
 */
#include "case_template.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include <openssl/evp.h>

#include "support/captured_output.h"

namespace cases {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The shapes of the pattern placeholders: 'w' a weekday name, 'm' a month name, 'd' a digit,
// 's' a '+' or '-', 'n' one or more digits, 'a' a letter or digit, 'x' a lower-case hexadecimal
// digit; anything else itself.
const std::map<std::string, std::string, std::less<>>& shapes() {
    // std::less<> lets a name be looked up by string_view without building a string. The shape
    // codes are lower-case letters, so the capitals of NEXT_PART stand for themselves; a literal
    // w, m, d, s, a, x or n cannot be written in a shape.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"date24", "w m dd dd:dd:dd dddd"},
        {"date-header", "w, dd m dddd dd:dd:dd sdddd"},
        {"boundary", "NEXT_PART_n_n"},
        // A Message-ID's left part: the time, a dot and 16 random bytes in hexadecimal.
        {"message-id", "n." + std::string(32, 'x')},
        {"temp6", "aaaaaa"},
        {"session", std::string(64, 'x')},
        {"token", std::string(64, 'x')},
    };
    return table;
}

template <std::size_t N>
std::size_t name_length(const std::array<std::string_view, N>& names, std::string_view rest) {
    for (std::string_view name : names)
        if (rest.starts_with(name)) return name.size();
    return 0;
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the text of `shape` at the start of `text`; std::string_view::npos when
// `text` does not begin with such a text.
std::size_t shape_length(std::string_view shape, std::string_view text) {
    std::size_t at = 0;
    for (char s : shape) {
        const std::string_view rest = text.substr(at);
        std::size_t n = 0;
        if (s == 'w') n = name_length(kWeekdays, rest);
        else if (s == 'm') n = name_length(kMonths, rest);
        else if (s == 'd') n = !rest.empty() && is_digit(rest[0]) ? 1 : 0;
        else if (s == 's') n = !rest.empty() && (rest[0] == '+' || rest[0] == '-') ? 1 : 0;
        else if (s == 'a') n = !rest.empty() && std::isalnum(static_cast<unsigned char>(rest[0])) ? 1 : 0;
        else if (s == 'x') n = !rest.empty() && ((rest[0] >= '0' && rest[0] <= '9') || (rest[0] >= 'a' && rest[0] <= 'f')) ? 1 : 0;
        else if (s == 'n') while (n < rest.size() && is_digit(rest[n])) ++n;
        else n = !rest.empty() && rest[0] == s ? 1 : 0;
        // Each shape character has to take at least one character of the text, which leaves 0 free
        // to mean a mismatch. Digits under 'n' are taken greedily and not given back: the shape
        // "n." on "123.x" gives 3 + 1 = 4.
        if (n == 0) return std::string_view::npos;
        at += n;
    }
    return at;
}

// The hexadecimal SHA-256 digest of `text`.
std::string sha256_hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("no SHA-256 digest");
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return out;
}

std::string value_of(const Piece& piece, const Values& values) {
    if (piece.key) {
        const auto host = values.find("host");
        if (host == values.end()) throw std::runtime_error("${key:" + piece.text + "} needs ${host}");
        // The NUL byte keeps host and user apart: without it host "ab" with user "c" and host "a"
        // with user "bc" would give the same digest.
        return sha256_hex(host->second + '\0' + piece.text);
    }
    const auto found = values.find(piece.text);
    if (found == values.end())
        throw std::runtime_error("placeholder ${" + piece.text + "} has no value here");
    return piece.percent ? testing_support::percent_all(found->second) : found->second;
}

bool is_value_name(std::string_view name) {
    static const std::array<std::string_view, 9> names = {"port", "host",     "dir",         "home", "data",
                                                          "tree", "user",     "hostname", "closed-port"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

Piece placeholder(std::string_view inside) {
    Piece piece;
    // What follows "key:" is taken unchecked as a user, so this test comes first: "key:port" means
    // the user port, not the value of that name.
    if (inside.starts_with("key:")) {
        piece.kind = Piece::Kind::value;
        piece.key = true;
        piece.text = std::string(inside.substr(4));
        return piece;
    }
    // "pct:port" becomes the name port with percent set. The flag also shuts out patterns below,
    // so "pct:date24" is an unknown placeholder.
    if (inside.starts_with("pct:")) {
        piece.percent = true;
        inside.remove_prefix(4);
    }
    piece.text = std::string(inside);
    if (is_value_name(inside)) {
        piece.kind = Piece::Kind::value;
    } else if (!piece.percent && shapes().contains(inside)) {
        piece.kind = Piece::Kind::pattern;
    } else {
        throw std::runtime_error("unknown placeholder ${" + piece.text + "}");
    }
    return piece;
}

void add_literal(Template& pieces, std::string_view text) {
    if (text.empty()) return;
    // Neighbouring literals are joined, so the list holds no empty literal and no two in a row:
    // "a$${b" becomes the single piece "a${b".
    if (pieces.empty() || pieces.back().kind != Piece::Kind::literal) pieces.push_back(Piece{});
    pieces.back().text += text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Each line keeps its '\n'. For "a\nbc" the first end is min(1, 3) + 1 = 2; then find
        // gives npos for "bc" and min(npos, 1) + 1 = 2 takes the rest.
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

std::string shown(std::string_view line) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // A last line without '\n' gets a note, since it would otherwise look the same as one that has
    // it.
    const bool ended = line.ends_with('\n');
    if (ended) line.remove_suffix(1);
    for (unsigned char c : line) {
        if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else out += std::string("\\x") + digits[c >> 4] + digits[c & 15];
    }
    return ended ? out : out + "  (no line end)";
}

}  // namespace

Template parse_template(std::string_view text) {
    Template pieces;
    while (!text.empty()) {
        const std::size_t at = text.find('$');
        if (at == std::string_view::npos) break;
        add_literal(pieces, text.substr(0, at));
        text.remove_prefix(at);
        // The escape is taken as three characters at once, or its second '$' would open a
        // placeholder. In "$$${" the first '$' is a literal by itself and the rest is the escape,
        // which gives "$${".
        if (text.starts_with("$${")) {
            add_literal(pieces, "${");
            text.remove_prefix(3);
        } else if (text.starts_with("${")) {
            // For "${port}" end is 6, so the name is the 4 characters from position 2, and 7
            // characters are removed.
            const std::size_t end = text.find('}');
            if (end == std::string_view::npos) throw std::runtime_error("unclosed placeholder");
            pieces.push_back(placeholder(text.substr(2, end - 2)));
            text.remove_prefix(end + 1);
        } else {
            add_literal(pieces, "$");
            text.remove_prefix(1);
        }
    }
    add_literal(pieces, text);
    return pieces;
}

std::string expand(std::string_view text, const Values& values) {
    std::string out;
    for (const Piece& piece : parse_template(text)) {
        if (piece.kind == Piece::Kind::pattern)
            throw std::runtime_error("${" + piece.text + "} belongs in expected output only");
        out += piece.kind == Piece::Kind::literal ? piece.text : value_of(piece, values);
    }
    return out;
}

bool matches(const Template& expected, const Values& values, std::string_view actual) {
    std::map<std::string, std::string> bound;  // the texts that bound placeholders stood for so far
    for (const Piece& piece : expected) {
        std::string text;
        // A pattern not bound yet is measured by its shape. The names excluded below are measured
        // afresh at each place, as two dates in one output may differ; the others are remembered,
        // and their later places must repeat the same text. There is no backtracking: a piece that
        // has taken its text keeps it.
        if (piece.kind == Piece::Kind::pattern && !bound.contains(piece.text)) {
            const std::size_t n = shape_length(shapes().find(piece.text)->second, actual);
            if (n == std::string_view::npos) return false;
            if (piece.text != "date24" && piece.text != "date-header" && piece.text != "temp6" &&
                piece.text != "message-id")
                bound[piece.text] = std::string(actual.substr(0, n));
            actual.remove_prefix(n);
            continue;
        }
        if (piece.kind == Piece::Kind::pattern) text = bound[piece.text];
        else text = piece.kind == Piece::Kind::literal ? piece.text : value_of(piece, values);
        if (!actual.starts_with(text)) return false;
        actual.remove_prefix(text.size());
    }
    return actual.empty();
}

std::string describe_difference(std::string_view expected, const Values& values,
                                std::string_view actual) {
    const std::vector<std::string_view> want = lines_of(expected);
    const std::vector<std::string_view> got = lines_of(actual);
    const std::size_t n = want.size(), m = got.size();
    if (n * m > 4'000'000) return "(too long to compare line by line)\n";
    // common[i][j]: the longest common run of lines of want[i..] and got[j..].
    std::vector<Template> templates;
    for (std::string_view line : want) templates.push_back(parse_template(line));
    // Each expected line is a template of its own here, so a bound pattern is held to one text
    // within a line, not across lines.
    auto same = [&](std::size_t i, std::size_t j) { return matches(templates[i], values, got[j]); };
    // The extra row and column of zeros stand for the ends of the two texts. Filling runs from the
    // last lines backwards because a cell needs its neighbours at i + 1 and j + 1.
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = same(i, j) ? common[i + 1][j + 1] + 1
                                      : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::pair<char, std::string_view>> rows;
    std::size_t i = 0, j = 0;
    // On a tie the expected line goes first: A B C against A X C gives " A", "-B", "+X", " C", as
    // dropping B or X leaves a common run of 1 either way. The test j == m has to come before the
    // comparison, which would otherwise read past the end of the row.
    while (i < n || j < m) {
        if (i < n && j < m && same(i, j)) rows.push_back({' ', got[j++]}), ++i;
        else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) rows.push_back({'-', want[i++]});
        else rows.push_back({'+', got[j++]});
    }
    std::string out;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        bool near = false;
        // The window runs from k - 2 to k + 2, cut at both ends; k is unsigned, so k - 2 would
        // wrap for the first two rows. A run of rows outside it shrinks to one "...", and leading
        // ones are dropped without a mark.
        for (std::size_t d = k >= 2 ? k - 2 : 0; d < std::min(rows.size(), k + 3); ++d)
            near = near || rows[d].first != ' ';
        if (near) out += std::string(1, rows[k].first) + " " + shown(rows[k].second) + "\n";
        else if (!out.empty() && !out.ends_with("...\n")) out += "...\n";
    }
    return out;
}

}  // namespace cases
