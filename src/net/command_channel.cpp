/*
 * Carries a line dialogue over one connection: a command goes out whole, then read_reply repeats
 * read_line, which waits, receives and hands the line to take_line, until a status is settled and
 * no line follows. All of them write into reply_, which the next connect or reply overwrites, so a
 * returned reference shows only the latest reply. The connection's deadline is shared as well:
 * read_line starts one when none runs, and read_reply clears only that one.
 */
#include "net/command_channel.h"

#include "platform/clock.h"
#include "platform/sockets.h"

namespace net {

int CommandChannel::connect(std::string_view host, std::string_view service) {
    reply_ = Reply{};
    reply_.style = style_;
    connection_.set_connect_limit(limits_.connect_ms);
    connection_.set_send_limit(limits_.send_ms);
    // Kept for a start_tls that comes after a plain connect: the handshake and the failure line
    // both need the name.
    host_ = std::string(host);
    tls_problem_.clear();
    const int connected = connection_.connect(host, service);
    if (connected < 0 || tls_.mode != TlsMode::implicit) return connected;
    return start_tls();
}

int CommandChannel::start_tls() {
    const int started = connection_.start_tls(host_, tls_);
    if (started < 0) {
        refuse_tls(connection_.tls_problem());
        return started;
    }
    if (trace_) sink_->trace_line("TLS: " + connection_.tls_description());
    return 0;
}

void CommandChannel::refuse_tls(std::string_view reason) {
    tls_problem_ = tls_failure_line(host_, reason);
    connection_.close();
}

bool CommandChannel::read_listing(std::vector<std::string>& lines) {
    // One deadline spans the whole listing, while each line also gets the usual silent waits. On
    // failure the lines read so far stay in `lines`.
    connection_.set_deadline(platform::milliseconds_since_start() + limits_.reply_ms);
    bool ended = false;
    for (;;) {
        if (!wait_for_line()) break;
        std::string line;
        // The count is tested first, so back() is not asked of an empty line. A last line without
        // its line feed means the listing was cut short.
        if (connection_.receive_line(line, kMaxReplyLine) <= 0 || line.back() != '\n') break;
        if (trace_) echo(line);
        line = std::string(without_line_end(line));
        if (line == ".") {
            ended = true;
            break;
        }
        lines.push_back(std::move(line));
    }
    connection_.clear_deadline();
    return ended;
}

int CommandChannel::send(std::string_view line, std::string_view shown) {
    const int result = connection_.send_all(line);
    if (trace_) echo(shown);
    return result;
}

const Reply& CommandChannel::command(std::string_view line, std::string_view shown) {
    send(line, shown);
    // The reply is labelled with `shown`, so text kept out of the trace stays out of failure
    // messages too.
    return read_reply(0, without_line_end(shown));
}

int CommandChannel::waits_for(int asked) const {
    // With `asked` 0, a limit of 60 gives 60 waits; with that limit 0 as well, reply_waits_
    // decides.
    if (asked > 0) return asked;
    return limits_.reply_waits > 0 ? limits_.reply_waits : reply_waits_;
}

bool CommandChannel::wait_for_line(int waits) {
    if (waits <= 0) waits = waits_for(0);
    for (int step = 0; step < waits; ++step) {
        // Both 1 (ready) and -1 (failure) end the wait; the receive that follows then meets the
        // data or the error.
        if (connection_.wait_readable(1) != 0) return connection_.connected();
    }
    return false;
}

const Reply& CommandChannel::read_reply(int waits, std::string_view answers) {
    reply_ = Reply{};
    reply_.style = style_;
    reply_.answers = answers;
    const int reply_waits = waits_for(waits);
    // The reply's own limit starts with its first byte, unless a longer task (a message being
    // retrieved) set one already.
    const bool own_deadline = !connection_.has_deadline();
    while (read_line(reply_waits)) {
    }
    if (own_deadline) connection_.clear_deadline();
    return reply_;
}

bool CommandChannel::read_line(int waits) {
    const bool waited = wait_for_line(waits);
    // Tested before silence, because a passed deadline also ends the wait and would otherwise be
    // reported as a silent server.
    if (connection_.deadline_passed()) {
        reply_.status = Reply::Status::timed_out;
        reply_.error = -platform::kErrTimedOut;
        return false;
    }
    if (!waited) {
        reply_.status = Reply::Status::silent;
        reply_.waits = waits;
        return false;
    }
    if (!connection_.has_deadline())
        connection_.set_deadline(platform::milliseconds_since_start() + limits_.reply_ms);
    std::string line;
    const int got = connection_.receive_line(line, kMaxReplyLine);
    if (got < 0) {
        // A time-out counts as the reply's own limit only when the deadline has passed; otherwise
        // it is a connection error.
        const bool late = got == -platform::kErrTimedOut && connection_.deadline_passed();
        reply_.status = late ? Reply::Status::timed_out : Reply::Status::failed;
        reply_.error = got;
        return false;
    }
    return take_line(std::move(line), got);
}

bool CommandChannel::take_line(std::string line, int got) {
    if (got == 0) {
        // A coded line cut short by the close is kept; a POP3 reply is then empty.
        if (style_ == ReplyStyle::pop3) {
            last_line_.clear();
        } else if (!line.empty()) {
            last_line_ = line;
            reply_.lines.push_back(std::move(line));
        }
        reply_.status = Reply::Status::closed;
        return false;
    }
    if (trace_) echo_reply_line(line);
    last_line_ = line;
    reply_.lines.push_back(std::move(line));
    const std::string_view read = reply_.lines.back();
    if (style_ == ReplyStyle::pop3) {
        reply_.status = !is_pop3_line(read) ? Reply::Status::invalid
                        : read[0] == '+'    ? Reply::Status::positive
                                            : Reply::Status::negative;
        return false;
    }
    if (!is_coded_line(read)) {
        reply_.status = Reply::Status::invalid;
        return false;
    }
    // is_coded_line must come first, as the digits are used unchecked here: "250" gives 200 + 50 +
    // 0.
    reply_.code = (read[0] - '0') * 100 + (read[1] - '0') * 10 + (read[2] - '0');
    // 250 and 354 are positive, 421 and 550 negative.
    reply_.status = read[0] <= '3' ? Reply::Status::positive : Reply::Status::negative;
    // Only a positive reply is asked whether it continues; a refusal ends at its first line.
    return reply_.positive() && continues_reply(read);
}

void CommandChannel::echo_reply_line(std::string_view line) const {
    if (style_ == ReplyStyle::coded) {
        echo(line);
        return;
    }
    // A POP3 reply line loses one line feed and one carriage return before it.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    sink_->trace_line(line);
}

void CommandChannel::echo(std::string_view line) const { sink_->trace_line(without_line_end(line)); }

}  // namespace net
