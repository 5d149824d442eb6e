// Whether a web request may do what it asks, from the facts of the request alone (no I/O):
// where its login comes from, its method, its Origin header, and, for a request that changes
// something (a send, a delete, a logout), the anti-forgery token of its form.
//
// A browser adds a session cookie and Basic credentials to a request by itself, even to one that
// another site's page makes it send; a login typed into the request (user and password in the
// form or the query) is no such ambient credential. So:
//   - a POST whose Origin header names another site is refused ("null", an origin the browser
//     withholds, names none: the pages' own no-referrer policy makes the browser send it);
//   - a request without any login needs one;
//   - a request that changes something must be a POST, and when its login is ambient (a session
//     or Basic) its form must carry the session's token.
#pragma once

#include <string>
#include <string_view>

enum class LoginSource {
    none,     // no login at all
    session,  // the session cookie named a live session
    basic,    // the web server's Basic authentication (-auth)
    given,    // user and password in the request's own form or query
};

struct AccessFacts {
    LoginSource login = LoginSource::none;
    std::string_view method;      // REQUEST_METHOD, "" when not set
    std::string_view origin;      // HTTP_ORIGIN, "" when not sent
    std::string own_origin;       // this site's origin, "" when unknown
    bool changes_state = false;   // sends mail, deletes messages, or ends the session
    bool token_matches = false;   // the form's token equals the session's
};

enum class Access {
    granted,
    login_needed,    // show the login form
    foreign_origin,  // a POST from another site
    not_post,        // a state change asked for by another method
    bad_token,       // a state change without the session's token
};

Access decide_access(const AccessFacts& facts);

// The page line of a refusal ("" for granted and login_needed).
std::string_view access_refusal_text(Access access);

// The origin of this site as a browser writes it in an Origin header: "https://" or "http://"
// and the Host header's value; "" without a host.
std::string own_origin(std::string_view host_header, bool https);

// The value of the cookie `name` in a Cookie header ("a=1; b=2"), or "" when it is not there.
std::string_view cookie_value(std::string_view header, std::string_view name);
