/*
 * Runs POP3 commands over one session and reduces their replies to the integer results callers
 * test. retrieve() empties the stores of the previous message, asks for the listed size, then has
 * a decoder fill message, parts and, for a message wanted whole, spill while the lines arrive.
 * Callers read those stores afterwards, the parts through take_part(), until the next retrieve()
 * empties them. The accessors for replies and time-outs describe the latest exchange, so they have
 * to be read before another command is sent.
 */
#include "reader/pop3_client.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/progress_display.h"
#include "core/secret.h"
#include "mime/mime_line_decoder.h"
#include "net/line_sink.h"

// Commands reach the session through here, so a change to the public switches, limits or TLS
// settings takes effect at the next one. The call also forgets the line of an earlier message
// time-out, which is why the accessors that only report use session_ directly.
net::Pop3Session& Pop3Client::session() {
    session_.set_trace(trace != 0);
    session_.set_reply_waits(reply_waits);
    session_.set_time_limits(limits);
    session_.set_tls(tls);
    message_time_out_.clear();
    return session_;
}

int Pop3Client::connect(const char* host, const char* service) {
    return session().open(host != nullptr ? host : "", service != nullptr ? service : "").result();
}

const char* Pop3Client::reply_line() const {
    return session_.last_line().c_str();
}

std::optional<std::string> Pop3Client::invalid_reply() const {
    const net::Reply& reply = session_.last_reply();
    if (!reply.invalid()) return std::nullopt;
    return std::string(reply.last_text());
}

std::optional<std::string> Pop3Client::tls_problem() const {
    if (session_.tls_problem().empty()) return std::nullopt;
    return session_.tls_problem();
}

std::optional<std::string> Pop3Client::time_out_line() const {
    // A message that ran out of time has its own line, with its number and limit, and that goes
    // before the line built from the limits alone.
    if (!message_time_out_.empty()) return message_time_out_;
    if (!session_.last_reply().timed_out()) return std::nullopt;
    return net::reply_timed_out_line(limits);
}

int Pop3Client::login(const char* user, const char* password) {
    if (user == nullptr || password == nullptr) return -1;
    const Secret secret(password);
    return session().login(user, secret).result();
}

int Pop3Client::status() {
    const net::Reply reply = session().stat();
    if (reply.result() <= 0) return reply.result();
    message_count = net::status_count(reply.last_line());
    return message_count;
}

int Pop3Client::remove(int number) { return session().remove(number).result(); }

int Pop3Client::quit() { return session().quit().result(); }

void Pop3Client::quit_and_close() {
    quit();
    session_.close();
}

namespace {

// Passes the lines of a retrieved message on and tells the display how many bytes came.
class CountedLines : public net::LineSink {
public:
    CountedLines(net::LineSink& lines, ProgressDisplay& progress) : lines_(lines), progress_(progress) {}
    char* line_slot(std::size_t maximum) override { return lines_.line_slot(maximum); }
    int take_line(std::size_t count) override {
        progress_.advance(count);
        return lines_.take_line(count);
    }

private:
    net::LineSink& lines_;
    ProgressDisplay& progress_;
};

// The part spool's ceiling for a message wanted whole.
constexpr std::size_t kNoCeiling = static_cast<std::size_t>(-1);
// Bytes of the text of a message wanted whole kept in memory; the rest goes to the spill.
constexpr std::size_t kHeldBeforeSpill = std::size_t{1} << 20;

}  // namespace

int Pop3Client::retrieve(int number) {
    message.clear();
    // With kNoCeiling, the largest std::size_t, the spool's room for an unnamed part does not run
    // out, so its text is not cut.
    parts.start(part_directory, whole_text ? kNoCeiling : text_ceiling);
    spill.clear();
    failure_.clear();
    net::Pop3Session& pop3 = session();
    const net::Reply listed = pop3.list(number);
    if (listed.result() <= 0) return listed.result();
    // The one listed size serves the decoder, the progress total and the time limit of the fetch.
    const std::size_t size = net::listed_size(listed.last_line());
    try {
        DecodeSwitches switches{raw, extract, html, brief, text_ceiling};
        if (whole_text) {
            // Held only to be written out: the text waits in the spill, not in memory.
            switches.text_ceiling = std::min(text_ceiling, kHeldBeforeSpill);
            // Less text is held in memory, but a line is still measured against the full ceiling:
            // with a text_ceiling of 8 MiB, 1 MiB is held and line_limit stays 8 MiB.
            switches.line_limit = text_ceiling;
        }
        MimeLineDecoder decoder(message, size, switches, &parts, whole_text ? &spill : nullptr);
        // On a terminal a long retrieval shows its progress on standard error (the listed size
        // is the total of a whole message, not of the head alone).
        ProgressDisplay progress("receiving", brief != 0 ? 0 : size);
        CountedLines counted(decoder, progress);
        net::LineSink& lines = progress.active() ? static_cast<net::LineSink&>(counted) : decoder;
        const net::Reply fetched = pop3.fetch(number, brief != 0, lines, size);
        progress.finish();
        if (fetched.timed_out()) {
            message_time_out_ = "Timed out: message " + std::to_string(number) +
                                " did not arrive whole within " +
                                net::limit_text(net::message_limit_ms(limits, size));
        }
        // A fetch that timed out leaves here too, with its negative result, so finish() runs only
        // after a positive one.
        if (fetched.result() <= 0) return fetched.result();
        decoder.finish();
        return 1;
    } catch (const LineTooLong& error) {
        failure_ = error.what();
    } catch (const std::bad_alloc&) {
        failure_ = "not enough memory to hold it";
    }
    // What was decoded before the exception is dropped; start() also removes the files of parts
    // already written.
    message.clear();
    parts.start(PartDirectory(), text_ceiling);
    return kUnreadable;
}

std::optional<MessagePart> Pop3Client::take_part(std::ostream* text_out) {
    std::optional<MessagePart> part = parts.take(text_out);
    // From here content_type() answers for the part just taken.
    if (part) message.set_content_type(part->type);
    return part;
}

