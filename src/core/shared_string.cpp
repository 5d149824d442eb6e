/*
 * Text values that are handles to counted representations: copying or assigning a value only moves
 * counts, while a change builds a fresh representation that then replaces the handle's share.
 * Letting go runs through drop_rep, which frees at the last share. A handle may also hold no
 * representation; c_str() and length() turn that into empty text, so the other methods read
 * through those two. Building comes before dropping, because the source bytes may lie in the old
 * representation.
 */
#include "core/shared_string.h"

#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// A new representation with refs 1 holding `length` bytes at `data` and the terminator.
StringRep* make_rep(const char* data, std::size_t length) {
    // Checked before the narrowing cast below, so the stored length cannot turn negative.
    if (length > SharedString::kMaxLength) throw std::bad_alloc();
    char* chars = new char[length + 1];
    if (length > 0) std::memcpy(chars, data, length);
    chars[length] = 0;
    return new StringRep{1, static_cast<std::int32_t>(length), chars};
}

// One share less; the last one frees the characters, then the representation.
void drop_rep(StringRep* rep) {
    if (rep == nullptr) return;
    rep->refs -= 1;
    if (rep->refs <= 0) {
        delete[] rep->chars;
        delete rep;
    }
}

const char* or_empty(const char* text) { return text != nullptr ? text : empty_string.c_str(); }

// The characters that end a word read from a stream.
bool is_word_space(int ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The work buffer of read_word starts with this many bytes and grows by as many when full.
constexpr std::size_t kWordBufferStep = 256;

}  // namespace

const SharedString empty_string("");

SharedString::SharedString(const char* text) {
    const char* source = or_empty(text);
    rep_ = make_rep(source, std::strlen(source));
}

SharedString::SharedString(char c) : rep_(make_rep(&c, 1)) {}

SharedString::SharedString(const SharedString& other) : rep_(other.rep_) {
    if (rep_ != nullptr) rep_->refs += 1;
}

SharedString::SharedString(const SharedString& source, unsigned start, unsigned count) {
    const std::size_t total = static_cast<std::size_t>(source.length());
    std::size_t first = start;
    if (first > total) first = total;
    std::size_t taken = count;
    // first is already clamped, so total - first cannot wrap. For "hello" with start 3 and count
    // 10, two bytes are left and the result is "lo"; with start 9 it is empty.
    if (taken > total - first) taken = total - first;
    rep_ = make_rep(source.c_str() + first, taken);
}

SharedString::~SharedString() { release(); }

void SharedString::release() {
    drop_rep(rep_);
    rep_ = nullptr;
}

SharedString& SharedString::operator=(const char* text) {
    const char* source = or_empty(text);
    StringRep* fresh = make_rep(source, std::strlen(source));
    drop_rep(rep_);
    rep_ = fresh;
    return *this;
}

SharedString& SharedString::operator=(const SharedString& other) {
    if (rep_ == other.rep_) return *this;
    StringRep* shared = other.rep_;
    // Raised before the old share goes; the equality test above has already dealt with
    // self-assignment and with two values that have no representation.
    if (shared != nullptr) shared->refs += 1;
    drop_rep(rep_);
    rep_ = shared;
    return *this;
}

SharedString& SharedString::operator+=(const SharedString& other) {
    // Both texts are copied before anything is let go, so appending a value to itself
    // (or to a value sharing its representation) doubles it.
    const std::size_t old_length = static_cast<std::size_t>(length());
    const std::size_t added = static_cast<std::size_t>(other.length());
    // Written as a subtraction because old_length never exceeds kMaxLength, whereas adding the two
    // lengths first could wrap where size_t has 32 bits.
    if (added > kMaxLength - old_length) throw std::bad_alloc();
    char* chars = new char[old_length + added + 1];
    if (old_length > 0) std::memcpy(chars, c_str(), old_length);
    if (added > 0) std::memcpy(chars + old_length, other.c_str(), added);
    chars[old_length + added] = 0;
    StringRep* fresh = new StringRep{1, static_cast<std::int32_t>(old_length + added), chars};
    drop_rep(rep_);
    rep_ = fresh;
    return *this;
}

SharedString& SharedString::operator+=(const char* text) {
    // The temporary holds its own copy of the bytes, so text may point into this very value; it
    // also reads null as empty.
    const SharedString added(text);
    return *this += added;
}

SharedString& SharedString::operator+=(char c) {
    const SharedString added(c);
    return *this += added;
}

SharedString& SharedString::trim_trailing(char c) {
    std::size_t kept = static_cast<std::size_t>(length());
    const char* text = c_str();
    while (kept > 0 && text[kept - 1] == c) --kept;
    // text points into the current representation, so the copy has to be made before drop_rep.
    // Trimming '-' from "a--" leaves kept at 1.
    StringRep* fresh = make_rep(text, kept);
    drop_rep(rep_);
    rep_ = fresh;
    return *this;
}

SharedString SharedString::replace_all(const char* find, const char* replacement) const {
    if (empty() || find == nullptr || replacement == nullptr || *find == 0) return *this;
    const std::string_view text(c_str(), static_cast<std::size_t>(length()));
    const std::string_view pattern(find);
    const std::string_view with(replacement);
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t hit = text.find(pattern); hit != std::string_view::npos;
         hit = text.find(pattern, from)) {
        result.append(text.substr(from, hit - from));
        result.append(with);
        // Searching resumes behind the match, so inserted text is not looked at: in "aaa",
        // replacing "aa" by "b" matches at 0, sets from to 2 and ends as "ba".
        from = hit + pattern.size();
    }
    result.append(text.substr(from));
    return from_bytes(result.data(), result.size());
}

const char* SharedString::c_str() const { return rep_ != nullptr ? rep_->chars : ""; }

std::int32_t SharedString::length() const { return rep_ != nullptr ? rep_->length : 0; }

SharedString SharedString::from_bytes(const char* data, std::size_t length) {
    // make_rep already counts one share, which the new value takes over without raising it.
    return SharedString(make_rep(data, length), Adopt{});
}

SharedString operator+(const SharedString& left, const char* right) {
    SharedString result(left);
    result += right;
    return result;
}

SharedString operator+(const SharedString& left, const SharedString& right) {
    SharedString result(left);
    result += right;
    return result;
}

SharedString operator+(const char* left, const SharedString& right) {
    SharedString result(left);
    result += right;
    return result;
}

std::ostream& operator<<(std::ostream& out, const SharedString& value) {
    return out << value.c_str();
}

std::istream& operator>>(std::istream& in, SharedString& value) {
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return in;
    }
    if ((in.flags() & std::ios::skipws) != 0) {
        // The stream's own skipping; at the end of input it sets end-of-file and fail.
        const std::istream::sentry ready(in);
        if (!ready) return in;
    } else {
        in >> std::ws;
        // At the end of input std::ws sets only end-of-file, so control goes on, takes no
        // character and, unlike the branch above, leaves value empty rather than as it was.
        if (in.fail() || in.bad()) {
            in.setstate(std::ios::failbit);
            return in;
        }
    }

    std::streambuf* source = in.rdbuf();
    std::size_t capacity = kWordBufferStep;
    std::unique_ptr<char[]> work(new char[capacity]);
    std::size_t taken = 0;
    bool at_end = false;
    for (;;) {
        // Reading the buffer directly leaves the stream's flags alone, hence the bookkeeping in
        // at_end. sbumpc returns an int, so byte 255 stays distinct from the end marker.
        const int ch = source->sbumpc();
        if (ch == std::char_traits<char>::eof()) {
            at_end = true;
            break;
        }
        if (is_word_space(ch)) break;  // consumed with the word
        if (taken == capacity) {
            std::unique_ptr<char[]> larger(new char[capacity + kWordBufferStep]);
            std::memcpy(larger.get(), work.get(), taken);
            work = std::move(larger);
            capacity += kWordBufferStep;
        }
        work[taken++] = static_cast<char>(ch);
    }

    const void* zero = std::memchr(work.get(), 0, taken);
    const std::size_t kept =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - work.get())
                        : taken;
    value = SharedString::from_bytes(work.get(), kept);

    std::ios::iostate flags = std::ios::goodbit;
    // taken, not kept, decides failure: a word that starts with a 0 byte gives an empty value but
    // counts as read.
    if (taken == 0) flags |= std::ios::failbit;
    if (at_end) flags |= std::ios::eofbit;
    // Set last, because setstate may throw when the stream has exceptions enabled; value holds the
    // word by then.
    if (flags != std::ios::goodbit) in.setstate(flags);
    return in;
}
