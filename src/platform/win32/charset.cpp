#include "platform/charset.h"

#include <windows.h>

#include <climits>

#include "platform/win32/wide_text.h"

// Conversion through the system's code pages (MultiByteToWideChar, then UTF-16 to UTF-8). The
// charsets known are those of the table below that the system has installed. Where it differs
// from the POSIX implementation:
// - bytes not valid in a multi-byte charset become U+FFFD as there, but a byte that a
//   single-byte code page leaves undefined comes out as the system maps it;
// - charsets that carry a state from byte to byte or have characters of up to four bytes
//   (ISO-2022, UTF-7, HZ, GB18030, EUC-JP) are converted when the input ends (finish), all at
//   once, so a character split between two pieces still comes out whole;
// - UTF-16 and UTF-32 labels, and charsets the system lacks, give no converter.

namespace platform {

namespace {

enum class Shape { single, utf8, double_byte, whole };

struct Known {
    const char* name;
    UINT code_page;
    Shape shape;
};

constexpr Known kCharsets[] = {
    {"us-ascii", 20127, Shape::single},      {"ascii", 20127, Shape::single},
    {"ansi_x3.4-1968", 20127, Shape::single}, {"utf-8", CP_UTF8, Shape::utf8},
    {"utf8", CP_UTF8, Shape::utf8},          {"iso-8859-1", 28591, Shape::single},
    {"latin1", 28591, Shape::single},        {"iso-8859-2", 28592, Shape::single},
    {"iso-8859-3", 28593, Shape::single},    {"iso-8859-4", 28594, Shape::single},
    {"iso-8859-5", 28595, Shape::single},    {"iso-8859-6", 28596, Shape::single},
    {"iso-8859-7", 28597, Shape::single},    {"iso-8859-8", 28598, Shape::single},
    {"iso-8859-9", 28599, Shape::single},    {"iso-8859-13", 28603, Shape::single},
    {"iso-8859-15", 28605, Shape::single},   {"windows-1250", 1250, Shape::single},
    {"windows-1251", 1251, Shape::single},   {"windows-1252", 1252, Shape::single},
    {"windows-1253", 1253, Shape::single},   {"windows-1254", 1254, Shape::single},
    {"windows-1255", 1255, Shape::single},   {"windows-1256", 1256, Shape::single},
    {"windows-1257", 1257, Shape::single},   {"windows-1258", 1258, Shape::single},
    {"cp1250", 1250, Shape::single},         {"cp1251", 1251, Shape::single},
    {"cp1252", 1252, Shape::single},         {"windows-874", 874, Shape::single},
    {"tis-620", 874, Shape::single},         {"koi8-r", 20866, Shape::single},
    {"koi8-u", 21866, Shape::single},        {"ibm437", 437, Shape::single},
    {"cp437", 437, Shape::single},           {"ibm850", 850, Shape::single},
    {"cp850", 850, Shape::single},           {"ibm866", 866, Shape::single},
    {"cp866", 866, Shape::single},           {"macintosh", 10000, Shape::single},
    {"shift_jis", 932, Shape::double_byte},  {"sjis", 932, Shape::double_byte},
    {"windows-31j", 932, Shape::double_byte}, {"cp932", 932, Shape::double_byte},
    {"gb2312", 936, Shape::double_byte},     {"gbk", 936, Shape::double_byte},
    {"cp936", 936, Shape::double_byte},      {"euc-kr", 949, Shape::double_byte},
    {"ks_c_5601-1987", 949, Shape::double_byte}, {"cp949", 949, Shape::double_byte},
    {"big5", 950, Shape::double_byte},       {"cp950", 950, Shape::double_byte},
    {"euc-jp", 20932, Shape::whole},         {"iso-2022-jp", 50220, Shape::whole},
    {"iso-2022-kr", 50225, Shape::whole},    {"hz-gb-2312", 52936, Shape::whole},
    {"gb18030", 54936, Shape::whole},        {"utf-7", 65000, Shape::whole},
};

bool same_name(std::string_view label, const char* name) {
    std::size_t i = 0;
    for (; i < label.size() && name[i] != '\0'; ++i) {
        char c = label[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return i == label.size() && name[i] == '\0';
}

// How many bytes at the end of `bytes` begin a character that is not complete yet.
std::size_t incomplete_tail(std::string_view bytes, Shape shape, UINT code_page) {
    if (shape == Shape::utf8) {
        // Back over at most three continuation bytes to the lead byte.
        const std::size_t size = bytes.size();
        for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
            const auto c = static_cast<unsigned char>(bytes[size - back]);
            if ((c & 0xC0) == 0x80) continue;
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return length > back && c < 0xF8 ? back : 0;
        }
        return 0;
    }
    if (shape == Shape::double_byte) {
        // Lead and trail bytes can look alike: walk from the start.
        std::size_t at = 0;
        while (at < bytes.size()) {
            const bool lead = ::IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[at])) != FALSE;
            if (lead && at + 1 == bytes.size()) return 1;
            at += lead ? 2 : 1;
        }
    }
    return 0;
}

void append_utf8(UINT code_page, std::string_view bytes, std::string& out) {
    while (!bytes.empty()) {
        const std::size_t piece = bytes.size() > (1u << 28) ? (1u << 28) : bytes.size();
        const int length = static_cast<int>(piece);
        const int needed = ::MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
        if (needed <= 0) {
            out += "\xEF\xBF\xBD";
        } else {
            std::wstring wide(static_cast<std::size_t>(needed), L'\0');
            ::MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), needed);
            out += win32::narrow(wide);
        }
        bytes.remove_prefix(piece);
    }
}

}  // namespace

struct CharsetConverter::State {
    UINT code_page = 0;
    Shape shape = Shape::single;
    bool known = false;
    std::string waiting;  // the start of a character whose end has not come yet
};

CharsetConverter::CharsetConverter(std::string_view charset) : state_(std::make_unique<State>()) {
    for (const Known& known : kCharsets) {
        if (!same_name(charset, known.name)) continue;
        if (!::IsValidCodePage(known.code_page)) return;
        state_->code_page = known.code_page;
        state_->shape = known.shape;
        state_->known = true;
        return;
    }
}

CharsetConverter::~CharsetConverter() = default;
CharsetConverter::CharsetConverter(CharsetConverter&&) noexcept = default;
CharsetConverter& CharsetConverter::operator=(CharsetConverter&&) noexcept = default;

bool CharsetConverter::valid() const { return state_ && state_->known; }

void CharsetConverter::convert(std::string_view bytes, std::string& out) {
    if (!valid()) return;
    State& state = *state_;
    if (state.shape == Shape::whole) {
        state.waiting.append(bytes);
        return;
    }
    std::string joined;
    if (!state.waiting.empty()) {
        joined = std::move(state.waiting);
        state.waiting.clear();
        joined.append(bytes);
        bytes = joined;
    }
    const std::size_t tail = incomplete_tail(bytes, state.shape, state.code_page);
    append_utf8(state.code_page, bytes.substr(0, bytes.size() - tail), out);
    state.waiting.assign(bytes.substr(bytes.size() - tail));
}

void CharsetConverter::finish(std::string& out) {
    if (!valid()) return;
    State& state = *state_;
    if (state.shape == Shape::whole)
        append_utf8(state.code_page, state.waiting, out);
    else if (!state.waiting.empty())
        out += "\xEF\xBF\xBD";
    state.waiting.clear();
}

}  // namespace platform
