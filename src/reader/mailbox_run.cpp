#include "reader/mailbox_run.h"

#include <new>
#include <string>
#include <string_view>

#include "core/failure_note.h"
#include "core/text_helpers.h"
#include "core/verbose.h"
#include "mime/attachment_list.h"
#include "reader/extraction_tree.h"
#include "reader/pop3_client.h"
#include "reader/relay_forward.h"
#include "platform/clock.h"
#include "reader/message_output.h"

namespace {

constexpr std::int64_t kMillisecondsPerMinute = 60000;

// Result of a step that may end the run.
constexpr int kGoOn = -1;

class MailboxRun {
public:
    MailboxRun(ReaderJob& job, MailboxView& view, MailboxRequest& request,
               const RunPacing& pacing)
        : job_(job), view_(view), request_(request), pause_(pacing.pause) {
        client_.reply_waits = pacing.reply_waits;
        client_.limits = job.limits;
        client_.tls = job.tls;
        client_.text_ceiling = job.text_ceiling;
    }

    int run() {
        for (;;) {
            const int code = repetition();
            if (code != kGoOn) return code;
            if (pause_ != nullptr) pause_(job_.every_minutes * kMillisecondsPerMinute);
        }
    }

private:
    // One repetition. Results: kGoOn to repeat; else the exit code.
    int repetition() {
        client_.trace = verbose;
        if (!request_.admit(job_)) return 1;
        view_.begin_repetition();

        if (job_.user.empty()) return fail("Missing userid");
        if (job_.password.empty()) return fail("Missing password");
        if (!job_.relay.host.empty()) {
            // What is forwarded goes with every file asked for, or not at all.
            const std::string problem = mime::attachment_problem(job_.relay.attachments);
            if (!problem.empty()) return fail(problem);
        }
        if (job_.tls.on() && !job_.tls.verify) view_.notice_line(net::kUncheckedCertificateWarning);
        const int connected = client_.connect(job_.host.c_str(), job_.service.c_str());
        if (connected < 1) {
            report_reply_problem();
            view_.connect_failed(job_.host, connected);
            note_failure(client_.failure_words());
            return 1;
        }
        if (client_.login(job_.user.c_str(), job_.password.c_str()) <= 0) {
            report_reply_problem();
            view_.reply_failed(client_.reply_line());
            note_failure(client_.failure_words());
            return 1;
        }
        const int count = client_.status();
        if (count < 0) {
            report_reply_problem();
            view_.reply_failed(client_.reply_line());
            note_failure(client_.failure_words());
            return 1;
        }
        if (std::optional<int> answered = request_.answer_after_login()) return *answered;

        if (!job_.remove_messages && job_.masquerade.empty()) view_.message_count(count);
        if (job_.strict_mailbox && job_.first_message == job_.last_message &&
            (job_.first_message < 1 || job_.first_message > count)) {
            client_.quit_and_close();
            return fail("Message " + std::to_string(job_.first_message) +
                        " not found: the mailbox holds " + std::to_string(count > 0 ? count : 0) +
                        (count == 1 ? " message" : " messages"));
        }
        client_.raw = job_.raw;
        client_.extract = job_.extract;
        client_.html = job_.prefer_html;
        client_.brief = job_.brief;
        row_.to = up_to_nul(job_.user + "@" + job_.host);
        row_.subject = up_to_nul(job_.compose_subject);

        view_.begin_listing();
        for (std::int64_t i = job_.first_message; i <= count; ++i) {
            if (i > job_.last_message) break;
            if (job_.remove_messages && job_.brief) break;
            const int code = guarded_message(static_cast<std::int32_t>(i));
            if (code != kGoOn) return code;
        }
        view_.end_listing();

        if (job_.remove_messages) {
            const std::int32_t last = count < job_.last_message ? count : job_.last_message;
            for (std::int64_t k = last; k >= job_.first_message; --k) {
                view_.deleting(k);
                const int removed = client_.remove(static_cast<int>(k));
                if (const int code = stop_after_time_out(); code != kGoOn) return code;
                if (removed <= 0) refused();
            }
        }
        client_.quit_and_close();
        view_.end_repetition();
        // A repeating run keeps going: the next round may well succeed.
        if (job_.every_minutes > 0) return kGoOn;
        return refusals_ > 0 ? 1 : 0;
    }

    // A command of the range the server refused: on the command line its words (with the
    // server's reply) go to the failure note, standard output keeps its lines, and the run goes
    // on to fail after QUIT.
    void refused() {
        if (!job_.strict_mailbox) return;
        note_failure(client_.failure_words());
        ++refusals_;
    }

    // The line that comes before a failure's report: an invalid reply, or a time-out.
    void report_reply_problem() {
        if (std::optional<std::string> line = client_.tls_problem()) view_.fatal_line(*line);
        if (std::optional<std::string> line = client_.invalid_reply()) view_.invalid_reply(*line);
        if (std::optional<std::string> line = client_.time_out_line()) view_.fatal_line(*line);
    }

    // After a time-out the dialogue cannot go on: the connection is dropped and the run ends.
    // Results: the exit code, or kGoOn when the last operation finished in time.
    int stop_after_time_out() {
        const std::optional<std::string> line = client_.time_out_line();
        if (!line) return kGoOn;
        client_.close();
        return fail(*line);
    }

    int fail(std::string_view line) {
        view_.fatal_line(line);
        note_failure_line(line);
        return 1;
    }

    bool masq_matches() const {
        const std::string name = display_name(row_.to);
        return name == job_.masquerade;
    }

    // One message of the range, a message too large for the memory left ending the run with
    // a line that says so rather than an abort. Results: kGoOn; else the exit code.
    int guarded_message(std::int32_t number) {
        try {
            return process_message(number);
        } catch (const std::bad_alloc&) {
            client_.close();
            return fail("Message " + std::to_string(number) +
                        " could not be read: not enough memory to hold it");
        }
    }

    // One message of the range. Results: kGoOn; else the exit code.
    int process_message(std::int32_t number) {
        row_.number = number;
        bool retrieval_refused = false;
        if (number > 0) {
            client_.part_directory = part_directory();
            // Saved and not forwarded: the text goes to its file whole, whatever its size.
            client_.whole_text = !job_.save_file.empty() && job_.relay.host.empty();
            const int retrieved = client_.retrieve(number);
            if (retrieved == Pop3Client::kUnreadable) {
                client_.close();
                return fail("Message " + std::to_string(number) +
                            " could not be read: " + client_.failure());
            }
            if (const int code = stop_after_time_out(); code != kGoOn) return code;
            retrieval_refused = retrieved == 0;
            row_.to = client_.to();
        }
        if (!job_.masquerade.empty() && !masq_matches()) return kGoOn;

        row_.row_number = ++row_count_;
        view_.begin_row(row_);
        row_.sender = number > 0 ? client_.sender() : "";
        if (number > 0) row_.subject = client_.subject();
        row_.date = number > 0 ? client_.date() : "";

        if (!job_.reply) view_.row_headers(row_);
        view_.begin_row_body(job_.brief);

        if (!job_.save_file.empty()) {
            if (const std::string problem = save_message(client_, job_); !problem.empty()) {
                // Dropped without QUIT: no message of the range is deleted.
                client_.close();
                return fail("Message " + std::to_string(number) + " could not be saved to " +
                            job_.save_file + ": " + problem);
            }
        } else if (!job_.brief) {
            if (show_message(client_, job_, view_, row_.reply_text) != 0) return 1;
        }
        if (!job_.relay.host.empty()) {
            if (client_.message.text_cut || client_.message.text_spilled) {
                return fail("Message " + std::to_string(number) +
                            " was not forwarded: it is longer than " +
                            std::to_string(client_.text_ceiling) + " bytes");
            }
            if (forward_message(client_, job_.relay, view_) != 0) return 1;
        }
        view_.end_row(row_);
        if (retrieval_refused) refused();
        return kGoOn;
    }

    // Where the named parts of a message go: the -file: run saves them in the current
    // directory (not with -relay or -raw), a shown message into its extraction directory; a
    // brief listing keeps none.
    PartDirectory part_directory() const {
        if (!job_.save_file.empty()) {
            if (!job_.relay.host.empty() || job_.raw) return {};
            return [] { return PartPlace{platform::DirectoryHandle::open("."), "", false}; };
        }
        if (job_.brief) return {};
        return [this] {
            std::string directory = job_.extraction_directory;
            if (directory.empty() && !console_extraction_directory(job_.user, directory))
                return PartPlace{{}, kPathRefusal, true};
            TreeDirectory tree = open_tree_directory(directory);
            return PartPlace{std::move(tree.handle), std::move(tree.refusal), true};
        };
    }

    ReaderJob& job_;
    MailboxView& view_;
    MailboxRequest& request_;
    RepetitionPause pause_;
    Pop3Client client_;

    std::int64_t row_count_ = 0;  // rows shown since the program started
    int refusals_ = 0;            // commands of this run the server refused (see refused)
    MessageRow row_;
};

}  // namespace

RunPacing program_pacing() { return RunPacing{&platform::sleep_milliseconds, 299}; }

int run_mailbox_repeating(ReaderJob& job, MailboxView& view, MailboxRequest& request,
                          const RunPacing& pacing) {
    MailboxRun run(job, view, request, pacing);
    return run.run();
}
