// SiteTls (web/run_options.h): the site's encryption settings for one connection.
#include "web/run_options.h"

net::TlsSettings SiteTls::of(std::string_view protocol) const {
    net::TlsSettings settings;
    if (protocol == "smtp") settings.mode = smtp;
    else if (protocol == "pop3") settings.mode = pop3;
    else if (protocol == "nntp") settings.mode = nntp;
    settings.ca_file = ca_file;
    settings.verify = verify;
    return settings;
}
