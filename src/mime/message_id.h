// Message-ID values for outgoing messages: "<seconds.random@domain>", unique by the moment, 16
// random bytes and the domain of the sender's address (the host name when the address has
// none that can stand in an identifier).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mime {

// The identifier with its angle brackets for a message sent at `seconds` from `from` (an
// address list; its first address counts). `random` holds the 16 random bytes (as hexadecimal
// digits in the identifier); `host` is the fallback domain.
std::string message_id(std::int64_t seconds, std::string_view random, std::string_view from,
                       std::string_view host);

// The identifier for a message sent now from `from`, with bytes from the system's generator
// (the time and a counter of this process when it gives none) and this host's name.
std::string new_message_id(std::string_view from);

}  // namespace mime
