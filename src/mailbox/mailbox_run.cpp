/*
 * Runs a POP3 mailbox session from connection to QUIT and writes the result as plain text or an
 * HTML page. run calls repetition until it gives an exit code; repetition checks the settings,
 * logs in and hands the numbers of the range to process_message, which retrieves, filters, shows
 * or saves, relays and closes the row. The msg_ fields carry the current message's values between
 * these steps. Deletions come after the whole range has been processed, and QUIT comes after them.
 */
#include "mailbox/mailbox_run.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "core/text_helpers.h"
#include "core/verbose.h"
#include "mailbox/action_forms.h"
#include "mailbox/message_output.h"
#include "mailbox/page_text.h"
#include "mailbox/pop3_client.h"
#include "mailbox/relay_forward.h"
#include "platform/clock.h"
#include "web/web_auth.h"
#include "web/web_pages.h"

namespace {

constexpr char kVersionDate[] = "Jan 16 1998";
constexpr std::int64_t kMillisecondsPerMinute = 60000;

// Result of a step that may end the run.
constexpr int kGoOn = -1;

class MailboxRun {
public:
    MailboxRun(RunSettings& settings, Pop3Client& client, RepetitionPause pause)
        : settings_(settings), client_(client), pause_(pause) {}

    int run() {
        for (;;) {
            const int code = repetition();
            if (code != kGoOn) return code;
            // An every value of 5 gives a pause of 300000 milliseconds; with a null pause the next
            // repetition starts at once.
            if (pause_ != nullptr) pause_(settings_.every * kMillisecondsPerMinute);
        }
    }

private:
    bool html() const { return settings_.html != 0; }

    // A value as page text: escaped in HTML, unchanged in plain text.
    std::string shown(const SharedString& value) const {
        if (html()) return escape_markup(value);
        return std::string(value.c_str(), static_cast<std::size_t>(value.length()));
    }

    // The server's last reply line (its own line end kept as one "\n") and a line end.
    void write_reply_failure() const {
        client_.write_invalid_reply(html());
        std::string_view line = client_.reply_line();
        // Noted before trimming, because the loop removes the whole line end: "-ERR no\r\n" is
        // written as "-ERR no", one line feed from here and the closing line end. An empty reply
        // gives the closing one alone.
        const bool had_line_end = !line.empty() && line.back() == '\n';
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        std::cout << (html() ? escape_markup(line) : std::string(line));
        if (had_line_end) std::cout << '\n';
        std::cout << std::endl;
    }

    // One repetition. Results: kGoOn to repeat; else the exit code.
    int repetition() {
        client_.trace = verbose;
        if (settings_.auth && authenticate_request(settings_) != 0) return 1;
        if (settings_.cgi) std::cout << std::endl;
        if (html()) write_mailbox_page_head(settings_);

        if (settings_.user.empty()) {
            std::cout << "Missing userid" << std::endl;
            return 1;
        }
        if (settings_.pass.empty()) {
            std::cout << "Missing password" << std::endl;
            return 1;
        }
        const int connected = client_.connect(settings_.host.c_str(), settings_.pop3_port.c_str());
        // The result is 1 only when the server's greeting begins with '+'; 0 is any other greeting
        // and a negative value a failed connection or read, so both end the run.
        if (connected < 1) {
            client_.write_invalid_reply(html());
            std::cout << "Could not connect to: " << shown(settings_.host)
                      << ", error= " << connected << std::endl;
            return 1;
        }
        if (client_.login(settings_.user.c_str(), settings_.pass.c_str()) <= 0) {
            write_reply_failure();
            return 1;
        }
        const int count = client_.status();
        if (count < 0) {
            write_reply_failure();
            return 1;
        }
        // Delivery waits until the login has succeeded, so the file is handed out only for a user
        // name and password the mail server accepts.
        if (settings_.get && !settings_.file.empty()) return deliver_file(settings_);

        write_count_line(count);
        // Set before the range is walked: retrieve picks TOP or RETR by brief and hands all four
        // switches to its decoder, so a later change would miss messages already fetched.
        client_.raw = settings_.raw;
        client_.extract = settings_.extract;
        client_.html = settings_.html;
        client_.brief = settings_.br;
        // Message 0 is not retrieved, so its row shows these two presets; process_message replaces
        // them for numbers above 0.
        msg_to_ = settings_.user + "@" + settings_.host;
        msg_subject_ = settings_.subject;

        if (html()) std::cout << "<table border=0 width=100%>" << std::flush;
        // The 64-bit index can step past INT32_MAX, the largest count status gives, without
        // overflow. With a first message of 0 and an empty mailbox the body can still run once,
        // for the compose page.
        for (std::int64_t i = settings_.first_msg; i <= count; ++i) {
            if (i > settings_.last_msg) break;
            if (settings_.rm && settings_.br) break;
            const int code = process_message(static_cast<std::int32_t>(i));
            // Leaving here skips the deletions below, so no DELE is sent when showing or relaying
            // a message has failed.
            if (code != kGoOn) return code;
        }
        if (html()) std::cout << "</table>" << std::flush;

        if (settings_.rm) {
            // With 5 messages waiting and a range of 2 to 9, last is 5 and messages 5, 4, 3 and 2
            // are deleted.
            const std::int32_t last = count < settings_.last_msg ? count : settings_.last_msg;
            for (std::int64_t k = last; k >= settings_.first_msg; --k) {
                std::cout << "Delete message #" << k << std::endl;
                if (html()) std::cout << "<br>" << std::flush;
                client_.remove(static_cast<int>(k));
            }
        }
        // A POP3 server only marks messages on DELE and removes them after QUIT, so the session
        // has to end this way for the deletions to take effect. The socket is closed too, and the
        // next repetition connects anew.
        client_.quit_and_close();
        if (html()) write_footer();
        if (settings_.every > 0) return kGoOn;
        return 0;
    }

    void write_count_line(int count) const {
        if (settings_.rm || !settings_.masq.empty() || (html() && !settings_.br)) return;
        if (html()) std::cout << "<center><h3>";
        std::cout << "There are: ";
        if (count > 0)
            std::cout << count;
        else
            std::cout << "NO";
        std::cout << " messages waiting" << std::endl;
        if (html()) std::cout << "</h3></center>" << std::flush;
    }

    void write_footer() const {
        std::cout << "<p>" << std::endl;
        std::cout << "<hr size=1 width=100%>" << std::endl;
        std::cout << "<table cols=2 width=100%><tr>"
                  << "<th align=left halign=left>Brought to you by <i>ZENMAR</i> power</th>"
                  << "<th align=right halign=right>Version: " << kVersionDate << "</th>"
                  << "</tr></table>" << std::endl;
        std::cout << "<br>" << settings_.trailer << "<br>" << "</body></html>" << std::endl;
    }

    // The four header lines of a row.
    void write_header_lines() const {
        if (!html()) {
            std::cout << "Subject: " << msg_subject_ << std::endl;
            std::cout << "Date: " << msg_date_ << std::endl;
            std::cout << "From: " << msg_sender_ << std::endl;
            std::cout << "To: " << msg_to_ << std::endl;
            return;
        }
        std::cout << "<b>Subject: </b><font size=+1><i>" << shown(msg_subject_)
                  << "</font></i><br>" << std::endl;
        std::cout << "<b>Date: </b><!font size=+1>" << shown(msg_date_) << "</font><br>"
                  << std::endl;
        std::cout << "<b>From: </b><a href=\"mailto:" << mailto_target(msg_sender_) << "\">"
                  << shown(msg_sender_) << std::endl;
        std::cout << "</a><br>" << std::flush;
        std::cout << "<b>To: </b><a href=\"mailto:" << mailto_target(msg_to_) << "\">"
                  << shown(msg_to_) << "</a><br>" << std::endl;
    }

    static SharedString mailto_target(const SharedString& address) {
        // The order matters: url_encode leaves the double quote alone and html_escape then turns
        // it into "&quot;", so it cannot close the href. The other way round, the '&' of that
        // entity would itself become "%26".
        return html_escape(url_encode(address, false));
    }

    bool masq_matches() const {
        // The comparison is exact, letter case included: a recipient "Ann <x>" matches a masq of
        // "Ann" but not "ann". Lengths are compared first, so memcmp stays inside both values.
        const SharedString name = display_name(msg_to_);
        return name.length() == settings_.masq.length() &&
               std::memcmp(name.c_str(), settings_.masq.c_str(),
                           static_cast<std::size_t>(name.length())) == 0;
    }

    // One message of the range. Results: kGoOn; else the exit code.
    int process_message(std::int32_t number) {
        if (number > 0) {
            client_.retrieve(number);
            msg_to_ = client_.to();
        }
        // The recipient is known only after retrieval, so the filter sits here. Returning before
        // the row number is raised keeps the shown rows numbered without gaps, while the forms
        // still carry the message number.
        if (!settings_.masq.empty() && !masq_matches()) return kGoOn;

        ++row_number_;
        if (html()) {
            std::cout << "<tr valign=top><td>";
            if (settings_.br) std::cout << row_number_ << ".&nbsp;";
            std::cout << "</td><td>" << std::flush;
        } else {
            std::cout << row_number_ << ". " << std::flush;
        }
        msg_sender_ = number > 0 ? client_.sender() : "";
        if (number > 0) msg_subject_ = client_.subject();
        msg_date_ = number > 0 ? client_.date() : "";

        if (!settings_.reply) write_header_lines();
        if (!settings_.br) std::cout << std::endl;
        // Ends the row with the number and headers and opens one across both columns for the body;
        // write_row_end closes that cell and row, so the two must stay in step.
        if (html()) std::cout << "<br></td></tr><tr valign=top><td colspan=2>" << std::flush;

        // A file setting takes precedence: the message is then saved and not shown, even in a
        // brief listing.
        if (!settings_.file.empty()) {
            save_message(client_, settings_);
        } else if (!settings_.br) {
            if (show_message(client_, settings_, reply_text_) != 0) return 1;
        }
        if (!settings_.relay.empty() && forward_message(client_, settings_) != 0) return 1;
        if (html()) {
            // The values go in unescaped, because the reply form escapes them itself; escaping
            // here as well would show entities in its fields.
            MessageRow row;
            row.number = number;
            row.to = msg_to_;
            row.sender = msg_sender_;
            row.subject = msg_subject_;
            row.reply_text = reply_text_;
            write_row_end(settings_, row);
        }
        std::cout << std::endl;
        return kGoOn;
    }

    // Settings and client are held by reference, so both must outlive the run.
    RunSettings& settings_;
    Pop3Client& client_;
    RepetitionPause pause_;

    std::int64_t row_number_ = 0;  // rows shown since the program started
    // Written by show_message, and only with -reply.
    SharedString reply_text_;
    SharedString msg_to_;
    SharedString msg_sender_;
    SharedString msg_subject_;
    SharedString msg_date_;
};

}  // namespace

int run_mailbox_with_client(RunSettings& settings, Pop3Client& client, RepetitionPause pause) {
    MailboxRun run(settings, client, pause);
    return run.run();
}

int run_mailbox_repeating(RunSettings& settings, RepetitionPause pause) {
    // One client serves all repetitions; its connection is closed at the end of each and opened
    // again by the next.
    Pop3Client client;
    return run_mailbox_with_client(settings, client, pause);
}

int run_mailbox(RunSettings& settings) {
    return run_mailbox_repeating(settings, &platform::sleep_milliseconds);
}
