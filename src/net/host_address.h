// How a host is written: an IPv6 address may stand in brackets ("[::1]"), as in URLs and mail
// addresses; the address itself is what is inside them.
#pragma once

#include <string_view>

namespace net {

// The host without the brackets around it ("[::1]" gives "::1"); any other text as it is.
inline std::string_view without_brackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace net
