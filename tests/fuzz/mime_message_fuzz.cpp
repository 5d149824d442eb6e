// libFuzzer target of the message decoder: any bytes as a message a POP3 server sends, split
// after each line feed. The first byte chooses the switches and a small text ceiling, the second
// the pieces in which a line is written at the decoder's write position (as a session receives
// a long line) and whether one more line grows past the longest line the decoder takes.
//
// What must hold: a line's bytes survive every later, larger slot; only an end-of-data line
// ends the message; a line longer than the limit throws LineTooLong and a shorter one never
// does; the text stays within its ceiling (plus the note that says it was cut) and is
// NUL-terminated; header values and part names hold no line end; a part's name and type stay
// the same until it ends; no part is handed out unless collecting, and no empty piece; and the
// text and parts together stay within a bound of what came in (a charset conversion may at
// most triple a byte; a line may add one note of an attachment that is not extracted).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "mime/mime_line_decoder.h"
#include "mime/retrieved_message.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool has_line_end(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

class CheckingSink : public PartSink {
public:
    explicit CheckingSink(bool collecting) : collecting_(collecting) {}

    void part_bytes(const std::string& name, const std::string& type,
                    std::string_view bytes) override {
        check(collecting_ && !bytes.empty() && !has_line_end(name));
        if (open_name_) check(*open_name_ == name && open_type_ == type);
        open_name_ = name;
        open_type_ = type;
        bytes_ += bytes.size();
    }

    void part_end(const std::string& name, const std::string& type) override {
        check(collecting_ && !has_line_end(name));
        if (open_name_) check(*open_name_ == name && open_type_ == type);
        open_name_.reset();
    }

    std::size_t bytes() const { return bytes_; }

private:
    bool collecting_;
    std::optional<std::string> open_name_;  // the part whose bytes have begun, until it ends
    std::string open_type_;
    std::size_t bytes_ = 0;
};

DecodeSwitches switches_of(std::uint8_t control) {
    // The largest is just above the length of line read whatever the ceiling: it sets the limit
    // itself.
    static constexpr std::array<std::size_t, 8> kCeilings = {
        1, 2, 9, 40, 100, 333, 2048, MimeLineDecoder::kShortestLineLimit + 3};
    DecodeSwitches switches;
    switches.raw = control & 1;
    switches.extract = (control >> 1) & 1;
    switches.html = (control >> 2) & 1;
    switches.brief = (control >> 3) & 1;
    switches.text_ceiling = kCeilings[(control >> 4) % kCeilings.size()];
    return switches;
}

// Writes `line` at the decoder's slot in pieces of `piece` bytes, then takes it.
int receive(MimeLineDecoder& decoder, std::string_view line, std::size_t piece) {
    std::size_t got = 0;
    char* slot = decoder.line_slot(piece);
    while (got < line.size()) {
        slot = decoder.line_slot(got + piece);
        const std::size_t count = std::min(piece, line.size() - got);
        std::memcpy(slot + got, line.data() + got, count);
        got += count;
    }
    check(std::memcmp(slot, line.data(), line.size()) == 0);
    return decoder.take_line(got);
}

bool is_end_line(std::string_view line) {
    return line == "." || line == ".\r" || line == ".\n" || line == ".\r\n";
}

// The text holds at most `ceiling` bytes, or (cut) at most that many and the note after them.
void check_text(const RetrievedMessage& message, std::size_t ceiling) {
    const std::string_view text(message.text(), message.text_length());
    check(message.text()[message.text_length()] == '\0');
    if (!message.text_cut) {
        check(text.size() <= ceiling);
        return;
    }
    const std::string note = cut_note("x", ceiling).substr(1);  // without its own line feed
    check(text.size() >= note.size() && text.substr(text.size() - note.size()) == note);
    std::string_view kept = text.substr(0, text.size() - note.size());
    if (kept.size() > ceiling) {
        check(kept.size() == ceiling + 1 && kept.back() == '\n');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const DecodeSwitches switches = switches_of(data[0]);
    const std::size_t piece = 1 + data[1] % 40;
    const bool stretched = data[1] >= 0xE0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::size_t longest =
        std::max(switches.text_ceiling, MimeLineDecoder::kShortestLineLimit);
    RetrievedMessage message;
    message.clear();
    CheckingSink sink(switches.extract != 0);
    MimeLineDecoder decoder(message, input.size(), switches, &sink);
    std::size_t at = 0;
    std::string_view last;
    bool ended = false;
    while (at < input.size() && !ended) {
        const std::size_t feed = input.find('\n', at);
        const std::size_t stop = feed == std::string_view::npos ? input.size() : feed + 1;
        last = input.substr(at, stop - at);
        at = stop;
        int result = 0;
        try {
            result = receive(decoder, last, piece);
        } catch (const LineTooLong&) {
            check(last.size() + piece > longest);
            return 0;
        }
        check(result == (is_end_line(last) ? 0 : 1));
        ended = result == 0;
    }
    if (stretched && !ended) {
        // A line that grows past the limit is refused at its first slot beyond it, whatever
        // came before; the message is then abandoned, as a reader does.
        bool refused = false;
        try {
            decoder.line_slot(longest + 1);
        } catch (const LineTooLong&) {
            refused = true;
        }
        check(refused);
        return 0;
    }
    decoder.finish();

    check_text(message, switches.text_ceiling);
    const MessageHeaders& h = message.headers;
    for (const auto* value : {&h.subject, &h.to, &h.from, &h.reply_to, &h.date}) {
        check(!*value || !has_line_end(**value));
    }
    const std::size_t kept =
        message.text_cut ? std::min(message.text_length(), switches.text_ceiling) : message.text_length();
    const std::size_t lines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    check(kept + sink.bytes() <= 3 * (at + 1) + 160 * lines);
    return 0;
}
