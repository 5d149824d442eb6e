/*
 * Runs the client side of a POP3 session and parses the numbers in its replies. open() must come
 * first; it reads the greeting and, with STARTTLS mode set, has start_tls() finish the handshake
 * before it returns. login() then picks AUTH PLAIN or USER and PASS, after which messages can be
 * listed, fetched and deleted. fetch() sends the command and lets receive_message() pass the lines
 * to the caller's sink. The session methods share one command channel.
 */
#include "net/pop3_session.h"

#include <climits>
#include <string>

#include "core/ascii_case.h"
#include "net/sasl_responses.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace net {

namespace {

// Reads the words and numbers of a reply line from left to right.
class ReplyCursor {
public:
    // Holds a view and no copy, so the text must outlive the cursor.
    explicit ReplyCursor(std::string_view text) : rest_(text) {}

    // Blanks, then one word of at least one character. Results: false when none is left.
    bool skip_word() { return !next_word().empty(); }

    // Blanks, then one word. Results: the word, "" when none is left.
    std::string_view next_word() { return take_word(rest_); }

    // Blanks, then a decimal number with an optional sign; values beyond the range of
    // long long stop at its limits. Results: false when no digit is there.
    bool read_number(long long& value) {
        skip_blanks();
        bool negative = false;
        if (!rest_.empty() && (rest_.front() == '+' || rest_.front() == '-')) {
            negative = rest_.front() == '-';
            rest_.remove_prefix(1);
        }
        if (rest_.empty() || rest_.front() < '0' || rest_.front() > '9') return false;
        long long number = 0;
        while (!rest_.empty() && rest_.front() >= '0' && rest_.front() <= '9') {
            const int digit = rest_.front() - '0';
            // Tests before multiplying, so the sum cannot overflow: 922337203685477580 followed by
            // 7 still gives LLONG_MAX exactly, while a following 8 is cut to it. Once there,
            // further digits leave it there.
            number = number > (LLONG_MAX - digit) / 10 ? LLONG_MAX : number * 10 + digit;
            rest_.remove_prefix(1);
        }
        value = negative ? -number : number;
        return true;
    }

private:
    void skip_blanks() {
        while (!rest_.empty() && is_reply_blank(rest_.front())) rest_.remove_prefix(1);
    }
    std::string_view rest_;
};

// A command argument that can go on the wire: without a line break.
bool sendable(std::string_view argument) {
    // A CR or LF inside would end the command early and send the rest as another command.
    return argument.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::int32_t status_count(std::string_view reply) {
    ReplyCursor cursor(reply);
    long long count = 0;
    // For "+OK 12 3400" the status word is skipped and 12 is the count.
    if (!cursor.skip_word() || !cursor.read_number(count) || count < 0) return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

std::size_t listed_size(std::string_view reply) {
    ReplyCursor cursor(reply);
    long long number = 0;
    long long size = 0;
    if (!cursor.skip_word() || !cursor.read_number(number) || !cursor.read_number(size)) return 0;
    return size < 0 ? 0 : static_cast<std::size_t>(size);
}

Reply Pop3Session::open(std::string_view host, std::string_view service) {
    const int connected = channel_.connect(host, service);
    if (connected < 0) return Reply::failure(ReplyStyle::pop3, connected);
    Reply greeting = channel_.read_reply();
    if (greeting.result() <= 0 || channel_.tls().mode != TlsMode::starttls) return greeting;
    if (std::optional<Reply> failed = start_tls()) return *failed;
    return greeting;
}

std::optional<Reply> Pop3Session::start_tls() {
    auto refuse = [this](std::string_view reason) {
        channel_.refuse_tls(reason);
        return Reply::failure(ReplyStyle::pop3, -1);
    };
    const Reply listed = channel_.command("CAPA\r\n");
    if (!listed.answered())
        return listed;
    std::vector<std::string> capabilities;
    // A refused CAPA leaves the list empty, so it ends below as STLS not offered and open() fails
    // rather than going on in plain text.
    if (listed.positive() && !channel_.read_listing(capabilities))
        return refuse("the server's capability list did not end");
    bool offers = false;
    for (const std::string& line : capabilities) offers = offers || names_capability(line, "STLS");
    if (!offers) return refuse("the server does not offer STLS");
    const Reply go_ahead = channel_.command("STLS\r\n");
    if (!go_ahead.answered())
        return go_ahead;
    if (!go_ahead.positive()) return refuse("the server refused STLS");
    const int started = channel_.start_tls();
    if (started < 0) return Reply::failure(ReplyStyle::pop3, started);
    return std::nullopt;
}

bool prefers_auth_plain(const std::vector<std::string>& capabilities) {
    bool offers_user = false;
    bool offers_plain = false;
    for (const std::string& line : capabilities) {
        offers_user = offers_user || names_capability(line, "USER");
        if (!names_capability(line, "SASL")) continue;
        // "SASL" and the mechanisms, blank-separated.
        ReplyCursor cursor(line);
        cursor.skip_word();
        for (std::string_view word = cursor.next_word(); !word.empty(); word = cursor.next_word())
            offers_plain = offers_plain || equals_ignoring_case(word, "PLAIN");
    }
    // A listing that names neither, or an empty one after a refused CAPA, gives false and so leads
    // to USER and PASS.
    return !offers_user && offers_plain;
}

Reply Pop3Session::login(std::string_view user, const Secret& password) {
    // Error 0 makes this a silent reply, whose result() is -1.
    if (!sendable(user) || !sendable(password.reveal())) return Reply::failure(ReplyStyle::pop3, 0);
    const bool tls = channel_.tls().on();
    if (tls) {
        // The capabilities as the session now stands (those before STLS no longer count).
        const Reply listed = channel_.command("CAPA\r\n");
        if (!listed.answered()) return listed;
        std::vector<std::string> capabilities;
        // Without the whole listing the choice of login cannot be made, so it ends before any
        // credentials are sent.
        if (listed.positive() && !channel_.read_listing(capabilities))
            return Reply::failure(ReplyStyle::pop3, -1);
        if (prefers_auth_plain(capabilities)) {
            const Secret line = plain_command(user, password.reveal());
            return channel_.command(line.reveal(), "AUTH PLAIN ****");
        }
    }
    const Reply& named = channel_.command("USER " + std::string(user) + "\r\n");
    if (named.result() <= 0) return named;
    Secret line;
    line.append("PASS ");
    line.append(password.reveal());
    line.append("\r\n");
    return channel_.command(line.reveal(), tls ? "PASS ****" : "PASS");
}

Reply Pop3Session::remove(int number) {
    return channel_.command("DELE " + std::to_string(number) + "\r\n");
}

Reply Pop3Session::list(int number) {
    return channel_.command("LIST " + std::to_string(number) + "\r\n");
}

Reply Pop3Session::fetch(int number, bool brief, LineSink& sink, std::uint64_t size) {
    const std::string n = std::to_string(number);
    Reply reply = channel_.command(brief ? "TOP " + n + " 1\r\n" : "RETR " + n + "\r\n");
    if (reply.result() <= 0) return reply;
    TcpConnection& connection = channel_.connection();
    // One fixed end time covers the whole message, so a server that sends slowly but steadily does
    // not extend it.
    connection.set_deadline(platform::milliseconds_since_start() +
                            message_limit_ms(channel_.time_limits(), size));
    const bool ended = receive_message(sink);
    // The reply so far is the positive one to RETR or TOP; just an expired deadline overwrites it,
    // so a closed connection still returns it as positive.
    if (!ended && connection.deadline_passed()) {
        reply.status = Reply::Status::timed_out;
        reply.error = -platform::kErrTimedOut;
    }
    // Reached on success and failure alike, so the limit does not carry over to the next command.
    connection.clear_deadline();
    return reply;
}

bool Pop3Session::receive_message(LineSink& sink) {
    TcpConnection& connection = channel_.connection();
    for (;;) {
        // One line, joined from pieces when it is longer than a piece.
        std::size_t got = 0;
        char* slot = nullptr;
        int count = 0;
        do {
            if (!channel_.wait_for_line()) return false;
            // The slot is asked for again with each piece and may move, so the sink must keep the
            // first got bytes. A line read as 512 and 188 bytes asks for slots of 512 and then
            // 1024.
            slot = sink.line_slot(got + kMessageLineChunk);
            count = connection.receive_line(slot + got, kMessageLineChunk);
            // Stopping here also keeps got at 1 or more for the test of the last byte below.
            if (count <= 0) return false;
            got += static_cast<std::size_t>(count);
        } while (slot[got - 1] != '\n');
        // Zero is the sink's sign that this was the end line; any other value asks for the next.
        if (sink.take_line(got) == 0) return true;
    }
}

}  // namespace net
