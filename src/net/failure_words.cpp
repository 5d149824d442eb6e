/*
 * Turns socket errors and failed replies into one-line messages. For a failed open, a problem line
 * from the session wins, then the words for a connection that was not made, then those for the
 * reply. An empty `answers` in a reply stands for the greeting throughout, which changes the
 * wording. Nothing is kept between calls.
 */
#include "net/failure_words.h"

#include "core/failure_note.h"
#include "core/socket_error_words.h"
#include "net/tcp_connection.h"
#include "platform/sockets.h"

namespace net {

namespace {

// "30 s" for whole seconds, else "1500 ms".
std::string duration(std::int64_t milliseconds) {
    // 30000 gives "30 s" and 1500 gives "1500 ms", so no fraction is rounded away.
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    return std::to_string(milliseconds) + " ms";
}

std::string place(std::string_view host, std::string_view service) {
    return std::string(host) + " port " + std::string(service);
}

// "the reply to COMMAND", or "the greeting" for a reply that answers none.
std::string awaited(const Reply& reply) {
    if (reply.answers.empty()) return "the greeting";
    return "the reply to " + reply.answers;
}

}  // namespace

std::string connect_failure_words(std::string_view host, std::string_view service, int error,
                                  const TimeLimits& limits) {
    // Either sign is accepted: -10061 and 10061 select the same case.
    const int number = error < 0 ? -error : error;
    switch (number) {
    // The -1 of a connection that got no socket; it is not a socket error number, so it has its
    // own words.
    case 1:
        return "could not connect to " + place(host, service);
    case platform::kErrHostNotFound:
    case platform::kErrTryAgain:
    case platform::kErrNoRecovery:
        if (host.empty()) return "the host name is empty";
        return socket_error_words(number) + ": " + std::string(host);
    case platform::kErrNoData:
        // This error can come from the service or from the host, so the service is resolved again
        // to tell which one to name.
        if (TcpConnection::resolve_service(service) < 0)
            return "unknown service: " + std::string(service);
        return socket_error_words(number) + ": " + std::string(host);
    case platform::kErrConnRefused:
        return "connection refused by " + place(host, service);
    case platform::kErrTimedOut:
        return "timed out after " + duration(limits.connect_ms) + " connecting to " +
               place(host, service);
    default:
        return socket_error_words(number) + " (" + place(host, service) + ")";
    }
}

std::string open_failure_words(std::string_view host, std::string_view service,
                               const Reply& reply, const TimeLimits& limits,
                               std::string_view problem) {
    if (!problem.empty()) return words_of_line(problem);
    // A receive error before the greeting's first line has this same shape, and so gets the
    // connect words too.
    if (reply.status == Reply::Status::failed && reply.answers.empty() && reply.lines.empty())
        return connect_failure_words(host, service, reply.error, limits);
    return reply_failure_words(reply, limits);
}

std::string reply_failure_words(const Reply& reply, const TimeLimits& limits) {
    const std::string line(without_line_end(reply.last_line()));
    switch (reply.status) {
    case Reply::Status::positive:
        return std::string();
    case Reply::Status::negative:
        return "the server refused " +
               (reply.answers.empty() ? std::string("the connection") : reply.answers) + ": " +
               line;
    case Reply::Status::invalid:
        if (reply.answers.empty()) return "the server sent an invalid greeting: " + line;
        return "the server sent an invalid reply to " + reply.answers + ": " + line;
    case Reply::Status::closed:
        return "the server closed the connection" +
               (reply.answers.empty() ? std::string() : " after " + reply.answers);
    case Reply::Status::silent:
        // With no waits recorded there is no duration to name. Otherwise 60 waits become 60000 ms,
        // shown as "60 s"; the product is made in 64 bits so that a large count cannot overflow an
        // int.
        if (reply.waits <= 0) return "the connection to the server is not open";
        return "timed out after " + duration(std::int64_t{reply.waits} * 1000) +
               " waiting for " + awaited(reply);
    case Reply::Status::timed_out:
        // This limit runs from the reply's first byte, hence "the end of"; a server that sent
        // nothing is the silent case above.
        return "timed out after " + duration(limits.reply_ms) + " waiting for the end of " +
               awaited(reply);
    case Reply::Status::failed:
        break;
    }
    return socket_error_words(reply.error);
}

std::string send_timed_out_words(const TimeLimits& limits) {
    return "timed out after " + duration(limits.send_ms) + ": the server took no data";
}

}  // namespace net
