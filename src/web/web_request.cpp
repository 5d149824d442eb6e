#include "web/web_request.h"

#include <iostream>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "reader/data_directory.h"
#include "web/form_fields.h"
#include "web/mailbox_face.h"
#include "web/mailbox_login.h"
#include "web/run_jobs.h"
#include "web/send_face.h"
#include "web/served_hosts.h"
#include "web/session_crypto.h"
#include "web/session_store.h"
#include "web/web_access.h"
#include "web/web_auth.h"
#include "web/web_pages.h"

namespace {

constexpr char kCookieName[] = "zenmar_session";
constexpr char kLoginFailed[] = "The mail server did not accept that user name and password";
constexpr char kLoggedOut[] = "You have logged out";
constexpr char kNoSessionStore[] =
    "Refused: the session store cannot be used (check the data directory)";

std::string_view environment(const char* name) {
    const char* value = platform::get_environment(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

bool over_https() {
    const std::string_view https = environment("HTTPS");
    return https == "on" || https == "ON" || https == "1" || environment("REQUEST_SCHEME") == "https";
}

std::string cookie_line(std::string_view id, bool ending) {
    std::string line = std::string(kCookieName) + "=" + std::string(id) + "; Path=/cgi-bin/";
    if (ending) line += "; Max-Age=0";
    line += "; HttpOnly; SameSite=Strict";
    if (over_https()) line += "; Secure";
    return line;
}

class WebRequest {
public:
    explicit WebRequest(RunOptions& options)
        : options_(options),
          store_(data_directory(), options.site.session_idle_minutes * 60),
          now_(platform::now_seconds()) {}

    int run() {
        if (read_web_form(options_, form_messages_) != 0) {
            // A form beyond its limits: its line is the whole answer.
            write_response_header_lines(options_);
            std::cout << '\n' << form_messages_ << std::flush;
            return 1;
        }
        if (options_.web_login) {
            if (const char* status = read_basic_login(options_.user, options_.password)) {
                write_response_header_lines(options_);
                std::cout << status << "\n\n" << std::flush;
                return 1;
            }
        }
        if (!is_served_host(options_.site.hosts, options_.host))
            return refuse(unserved_host_refusal(options_.host));
        if (!store_.open()) return refuse(kNoSessionStore);
        settle_login();
        const Access access = decide_access(facts());
        if (access == Access::login_needed) {
            // A visit that asked for nothing gets the login form as its answer; a request that
            // asked for something has not been done.
            const bool asked = sends() || options_.remove || options_.get || options_.logout;
            return login_page("", asked ? 1 : 0);
        }
        if (access != Access::granted) return refuse(access_refusal_text(access));
        if (options_.logout) return log_out();
        if (checks_login_first()) {
            if (!mailbox_login_accepted(reader_job(options_)))
                return login_page(kLoginFailed, 1);
            if (!start_session() || !save_session()) return refuse(kNoSessionStore);
        } else if (source_ != LoginSource::session && !start_session()) {
            return refuse(kNoSessionStore);
        }
        write_header_lines();
        if (sends()) return run_send_face(options_);
        return run_mailbox();
    }

private:
    bool sends() const { return !options_.from.empty(); }

    // A new login is checked with the mail server before anything else when the request
    // sends, or when it came by POST (the login form): a refused one then gets the login form
    // again and no cookie. A mailbox page asked for by link checks it with its own login.
    bool checks_login_first() const {
        if (source_ == LoginSource::session) return false;
        return sends() || environment("REQUEST_METHOD") == "POST";
    }

    // Where the request's login comes from; a live session of the cookie fills it in.
    void settle_login() {
        cookie_id_ = std::string(cookie_value(environment("HTTP_COOKIE"), kCookieName));
        std::optional<SessionRecord> session = store_.load(cookie_id_, now_);
        if (session && session->host != options_.host) session.reset();
        if (options_.web_login) {
            source_ = LoginSource::basic;
            // The Basic login of the session's own user keeps the session and its token.
            if (session && (session->user != options_.user ||
                            !same_secret(session->password, options_.password)))
                session.reset();
        } else if (!options_.user.empty()) {
            source_ = LoginSource::given;
            session.reset();  // a new login replaces the session of the cookie
        } else if (session) {
            source_ = LoginSource::session;
            options_.user = session->user;
            options_.password = session->password;
        }
        if (session) {
            session_id_ = cookie_id_;
            record_ = *session;
            options_.session_token = record_.token;
            record_.last_used = now_;
            store_.save(session_id_, record_);
            if (source_ == LoginSource::basic) source_ = LoginSource::session;
        }
    }

    AccessFacts facts() const {
        AccessFacts f;
        f.login = source_;
        f.method = environment("REQUEST_METHOD");
        f.origin = environment("HTTP_ORIGIN");
        f.own_origin = own_origin(environment("HTTP_HOST"), over_https());
        f.changes_state = sends() || options_.remove || options_.logout;
        f.token_matches =
            !options_.session_token.empty() && same_secret(options_.form_token, options_.session_token);
        return f;
    }

    // A new session for the request's login: the cookie goes out with this response; the
    // session is stored once the mail server has accepted the login.
    bool start_session() {
        std::optional<std::string> id = SessionStore::new_id();
        std::optional<std::string> token = SessionStore::new_id();
        if (!id || !token) return false;
        session_id_ = *id;
        record_.user = options_.user;
        record_.password = options_.password;
        record_.host = options_.host;
        record_.token = *token;
        record_.last_used = now_;
        options_.session_token = record_.token;
        options_.set_cookie = cookie_line(session_id_, false);
        return true;
    }

    // Stores the session; a new login's session replaces the one the cookie named (only now
    // that the mail server has accepted it, so a failed login ends no session).
    bool save_session() {
        if (cookie_id_ != session_id_) store_.remove(cookie_id_);
        return store_.save(session_id_, record_);
    }

    int run_mailbox() {
        bool logged_in = false;
        const bool new_session = source_ != LoginSource::session;
        const int code = run_mailbox_face(options_, program_pacing(), [&] {
            if (!logged_in && new_session) save_session();
            logged_in = true;
        });
        // A session whose password no longer opens the mailbox ends.
        if (!logged_in && !new_session) store_.remove(session_id_);
        store_.remove_expired(now_);
        return code;
    }

    int log_out() {
        store_.remove(session_id_);
        options_.set_cookie = cookie_line("", true);
        options_.session_token.clear();
        return login_page(kLoggedOut, 0);
    }

    // The header lines; after those of an upload its empty line and the messages of the form
    // reader (the face ends the block once more, as it always has).
    void write_header_lines() {
        write_response_header_lines(options_);
        if (options_.multipart_form) std::cout << '\n' << form_messages_ << std::flush;
    }

    // A page in place of what was asked: never a file to save.
    void answer_with_page() {
        options_.content_type = "text/html";
        options_.content_disposition.clear();
        write_header_lines();
    }

    int login_page(std::string_view reason, int code) {
        answer_with_page();
        end_header_block(options_);
        write_login_page(options_, reason);
        return code;
    }

    int refuse(std::string_view line) {
        answer_with_page();
        end_header_block(options_);
        std::cout << line << std::endl;
        return 1;
    }

    RunOptions& options_;
    std::string form_messages_;
    SessionStore store_;
    std::int64_t now_;
    LoginSource source_ = LoginSource::none;
    std::string cookie_id_;
    std::string session_id_;
    SessionRecord record_;
};

}  // namespace

int run_web_request(RunOptions& options) { return WebRequest(options).run(); }
