// TimeLimits: how long a session lets a server take, so that a server that trickles a byte now
// and then cannot keep a run alive for ever. The one-second waits for a silent server
// (CommandChannel::kReplyWaits unless reply_waits is set) come on top: a reply's limit starts
// with its first byte.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// Defaults of the limits below, in milliseconds.
inline constexpr std::int64_t kConnectLimitMs = 30 * 1000;
inline constexpr std::int64_t kReplyLimitMs = 60 * 1000;
inline constexpr std::int64_t kMessageLimitMs = 10 * 60 * 1000;
inline constexpr std::int64_t kSendLimitMs = 60 * 1000;
// SMTP: a block of a message's data (see smtp_time_limits).
inline constexpr std::int64_t kSmtpDataBlockMs = 3 * 60 * 1000;
// SMTP: one-second waits for the reply to the end of a message's data.
inline constexpr std::int32_t kSmtpEndOfDataWaits = 600;
// A retrieved message gets one more millisecond per this many bytes of its listed size, up to
// kMessageExtraMaxMs more.
inline constexpr std::int64_t kMessageBytesPerExtraMs = 1024;
inline constexpr std::int64_t kMessageExtraMaxMs = 60 * 60 * 1000;
// A web request ends, whatever it is doing, after this many seconds.
inline constexpr std::int32_t kWebRequestLimitSeconds = 120;

struct TimeLimits {
    std::int64_t connect_ms = kConnectLimitMs;  // a connection must be made within this
    std::int64_t reply_ms = kReplyLimitMs;      // a whole reply, from its first byte on
    std::int64_t message_ms = kMessageLimitMs;  // a whole POP3 message (RETR, TOP) after its reply
    std::int64_t send_ms = kSendLimitMs;        // a server must take some of what is sent
    // One-second waits for a silent server before each reply; 0: the session's own (299).
    std::int32_t reply_waits = 0;
    // The same for the reply after a message's data; 0: as for every reply.
    std::int32_t end_of_data_waits = 0;
    bool send_named = false;  // send_ms was set for the run (-timeout:), even to its default
};

// The limits of an SMTP dialogue. RFC 5321 (4.5.3.2) asks a client to give the server at
// least 5 minutes for the greeting and for the replies to MAIL and RCPT, 2 minutes for the
// reply to DATA, 3 minutes for each block of data it sends and 10 minutes for the reply to
// the end of the data. The 299 one-second waits before every reply already give the first
// four; the last two are set here, unless the run set its own (a send limit, reply waits).
inline TimeLimits smtp_time_limits(TimeLimits limits) {
    if (!limits.send_named && limits.send_ms == kSendLimitMs) limits.send_ms = kSmtpDataBlockMs;
    if (limits.reply_waits == 0 && limits.end_of_data_waits == 0)
        limits.end_of_data_waits = kSmtpEndOfDataWaits;
    return limits;
}

// The limit of a retrieved message whose listed size is `size` bytes.
inline std::int64_t message_limit_ms(const TimeLimits& limits, std::uint64_t size) {
    const std::uint64_t extra = size / static_cast<std::uint64_t>(kMessageBytesPerExtraMs);
    const std::uint64_t most = static_cast<std::uint64_t>(kMessageExtraMaxMs);
    return limits.message_ms + static_cast<std::int64_t>(extra < most ? extra : most);
}

// "N seconds" for whole seconds, else "N ms": how a limit is named in a time-out line.
inline std::string limit_text(std::int64_t milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " seconds";
    return std::to_string(milliseconds) + " ms";
}

// The line that reports a reply cut at its limit.
inline std::string reply_timed_out_line(const TimeLimits& limits) {
    return "Timed out: the server did not complete its reply within " +
           limit_text(limits.reply_ms);
}

// The line that reports a send that made no progress within its limit.
inline std::string send_timed_out_line(const TimeLimits& limits) {
    return "Timed out: the server took no data for " + limit_text(limits.send_ms);
}

}  // namespace net
