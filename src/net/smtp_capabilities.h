// SmtpCapabilities: what a server's EHLO reply says it can do, as far as the client needs it:
// STARTTLS, the AUTH mechanisms (also in the older "AUTH=" spelling), SIZE, PIPELINING and
// 8BITMIME. Keywords and mechanisms are read case-blind; anything else in the reply is ignored.
// The reader is fed one reply line at a time and never fails: a line it does not understand
// adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The SASL mechanisms the client can use, in the order it prefers them (XOAUTH2 is taken only
// when asked for).
enum class AuthMechanism { plain, login, xoauth2 };

// Most digits a SIZE value may have; a longer one counts as no limit (more than any message).
inline constexpr std::size_t kMaxSizeDigits = 18;

struct SmtpCapabilities {
    bool starttls = false;
    bool auth = false;          // an AUTH keyword came, whatever its mechanisms
    bool plain = false;         // AUTH ... PLAIN
    bool login = false;         // AUTH ... LOGIN
    bool xoauth2 = false;       // AUTH ... XOAUTH2
    bool pipelining = false;
    bool eight_bit_mime = false;
    std::uint64_t size = 0;     // the SIZE limit in bytes; 0 when none was announced

    bool offers(AuthMechanism mechanism) const;

    // Takes one line of an EHLO reply, code and line end included ("250-AUTH PLAIN\r\n"). The
    // first line of a reply names the server and must not be given.
    void take_line(std::string_view line);
};

// The capabilities of a whole EHLO reply: every line after the first.
SmtpCapabilities read_capabilities(const std::vector<std::string>& reply_lines);

}  // namespace net
