/*
 * Matches a request's host against the site's list and words the refusal of any other; an empty
 * list serves no host.
 */
#include "web/served_hosts.h"


#include "core/ascii_case.h"
#include "core/text_helpers.h"

bool is_served_host(const std::vector<std::string>& hosts, std::string_view host) {
    for (const std::string& served : hosts)
        if (equals_ignoring_case(served, host)) return true;
    return false;
}

std::string unserved_host_refusal(std::string_view host) {
    return "Refused: the host " + html_escape(up_to_nul(host)) + " is not one this site serves";
}
