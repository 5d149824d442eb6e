/*
 * Works out whether a web request may go on, using only strings and flags handed in. own_origin
 * and cookie_value turn raw header text into comparable values, decide_access weighs the facts in
 * a fixed order and returns one Access value, and access_refusal_text gives the page line for it.
 * No state is kept between calls.
 */
#include "web/web_access.h"

Access decide_access(const AccessFacts& f) {
    const bool post = f.method == "POST";
    // "null" is the browser withholding the origin, as it does for the site's own pages under
    // their no-referrer policy: no site is named, and the token decides.
    const bool named = !f.origin.empty() && f.origin != "null";
    // An empty own_origin equals no named origin, so a POST that names one is refused when the
    // host is unknown. The test comes before the login test, so such a POST never gets the login
    // form.
    if (post && named && f.origin != f.own_origin) return Access::foreign_origin;
    if (f.login == LoginSource::none) return Access::login_needed;
    if (!f.changes_state) return Access::granted;
    if (!post) return Access::not_post;
    const bool ambient = f.login == LoginSource::session || f.login == LoginSource::basic;
    if (ambient && !f.token_matches) return Access::bad_token;
    return Access::granted;
}

std::string_view access_refusal_text(Access access) {
    switch (access) {
    case Access::foreign_origin: return "Refused: the request came from a page of another site";
    case Access::not_post:
        return "Refused: sending, deleting and logging out take a form of this site (POST)";
    case Access::bad_token:
        return "Refused: the form is out of date or not from this site; load the page again";
    default: return "";
    }
}

std::string own_origin(std::string_view host_header, bool https) {
    if (host_header.empty()) return std::string();
    return std::string(https ? "https://" : "http://") + std::string(host_header);
}

// The result is a view into `header`, so the header text must outlive it. When a name occurs
// twice, the first one counts.
std::string_view cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        // The header moves past this pair before the pair is tested, so the `continue` below
        // cannot loop forever.
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || pair.substr(0, equals) != name) continue;
        std::string_view value = pair.substr(equals + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // The size test keeps a value of one lone quote from counting as both the opening and the
        // closing quote.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}
