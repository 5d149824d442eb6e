// The hosts a web request may have the program connect to: those the site's zenmar.txt names
// in HOST lines ("localhost" alone when it names none). A request that names any other host,
// in its query (-host:) or its form (zenmar_host), connects nowhere: the web face relays to no
// server of the caller's choosing, probes no address, and takes no login that some server of
// the caller's own accepts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/run_options.h"

// True when `host` equals one of `hosts`, letter case of ASCII aside.
bool is_served_host(const std::vector<std::string>& hosts, std::string_view host);

// The page line of a refused request:
//   "Refused: the host NAME is not one this site serves"
// with NAME HTML-escaped (up to a 0 byte it may hold).
std::string unserved_host_refusal(std::string_view host);
