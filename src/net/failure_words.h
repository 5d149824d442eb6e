// What went wrong with a server, in the words of the one line the program writes to standard
// error when a run fails: the socket error numbers and the replies that end a dialogue, said
// the same way wherever they are met.
#pragma once

#include <string>
#include <string_view>

#include "net/reply.h"
#include "net/time_limits.h"

namespace net {

// A connection to `host` and `service` that failed with `error` (a connection's negated error,
// -1 when no socket could be made): "connection refused by HOST port SERVICE", "host name not
// found: HOST", "timed out after 30 seconds connecting to HOST port SERVICE", ...
std::string connect_failure_words(std::string_view host, std::string_view service, int error,
                                  const TimeLimits& limits);

// A session's open that failed with `reply`: the session's `problem` line when it has one
// ("Could not start TLS with HOST: ..." as words); for a connection that could not be made (a
// failed reply that answers nothing), connect_failure_words; else reply_failure_words.
std::string open_failure_words(std::string_view host, std::string_view service,
                               const Reply& reply, const TimeLimits& limits,
                               std::string_view problem = {});

// A reply that ended a dialogue: "the server refused RCPT TO: <a@b.c>: 550 no such user",
// "connection reset by the server", "the server closed the connection", "timed out after 60
// seconds waiting for the reply to DATA", ... ("" for a positive reply).
std::string reply_failure_words(const Reply& reply, const TimeLimits& limits);

// A send cut at the send limit: "timed out after 180 s: the server took no data".
std::string send_timed_out_words(const TimeLimits& limits);

}  // namespace net
