#include "platform/charset.h"

#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

struct CharsetConverter::State {
    iconv_t handle = kNoConverter;
    std::string waiting;  // the start of a character whose end has not come yet
};

CharsetConverter::CharsetConverter(std::string_view charset) : state_(std::make_unique<State>()) {
    if (charset.empty() || charset.size() > 64) return;
    // A plain name only: no conversion suffixes ("//IGNORE") or anything else the converter
    // would read as more than a charset.
    for (const char c : charset) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                           c == ':' || c == '+';
        if (!plain) return;
    }
    const std::string name(charset);
    state_->handle = iconv_open("UTF-8", name.c_str());
}

CharsetConverter::~CharsetConverter() {
    if (state_ && state_->handle != kNoConverter) iconv_close(state_->handle);
}

CharsetConverter::CharsetConverter(CharsetConverter&&) noexcept = default;
CharsetConverter& CharsetConverter::operator=(CharsetConverter&& other) noexcept {
    if (this != &other) {
        if (state_ && state_->handle != kNoConverter) iconv_close(state_->handle);
        state_ = std::move(other.state_);
    }
    return *this;
}

bool CharsetConverter::valid() const { return state_ && state_->handle != kNoConverter; }

void CharsetConverter::convert(std::string_view bytes, std::string& out) {
    if (!valid()) return;
    // The bytes are read in place; only a character split from the last piece is joined first.
    std::string joined;
    if (!state_->waiting.empty()) {
        joined = std::move(state_->waiting);
        state_->waiting.clear();
        joined.append(bytes);
        bytes = joined;
    }
    // The converter's input pointer is not const, but it only reads through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buffer[4096];
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t done = iconv(state_->handle, &in, &in_left, &to, &to_left);
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) continue;
        if (error == EINVAL) {  // an incomplete character at the end
            state_->waiting.assign(in, in_left);
            break;
        }
        // A byte that does not belong to the charset.
        out += kReplacement;
        ++in;
        --in_left;
        iconv(state_->handle, nullptr, nullptr, nullptr, nullptr);
    }
}

void CharsetConverter::finish(std::string& out) {
    if (!valid()) return;
    if (!state_->waiting.empty()) out += kReplacement;
    state_->waiting.clear();
    char buffer[64];
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    iconv(state_->handle, nullptr, nullptr, &to, &to_left);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
}

}  // namespace platform
