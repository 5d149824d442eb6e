#include "reader/mailbox_run.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/text_helpers.h"
#include "core/verbose.h"
#include "mailbox/pop3_client.h"
#include "mailbox/relay_forward.h"
#include "platform/clock.h"
#include "reader/message_output.h"

namespace {

constexpr std::int64_t kMillisecondsPerMinute = 60000;

// Result of a step that may end the run.
constexpr int kGoOn = -1;

std::string text_of(const SharedString& value) {
    return std::string(value.c_str(), static_cast<std::size_t>(value.length()));
}

// A value as a row shows it: up to its first 0 byte, like the values of a retrieved message.
std::string row_value(const SharedString& value) { return value.c_str(); }

class MailboxRun {
public:
    MailboxRun(RunSettings& settings, MailboxView& view, MailboxRequest& request,
               const RunPacing& pacing)
        : settings_(settings), view_(view), request_(request), pause_(pacing.pause) {
        client_.reply_waits = pacing.reply_waits;
    }

    int run() {
        for (;;) {
            const int code = repetition();
            if (code != kGoOn) return code;
            if (pause_ != nullptr) pause_(settings_.every * kMillisecondsPerMinute);
        }
    }

private:
    // One repetition. Results: kGoOn to repeat; else the exit code.
    int repetition() {
        client_.trace = verbose;
        if (!request_.admit()) return 1;
        view_.begin_repetition();

        if (settings_.user.empty()) return fail("Missing userid");
        if (settings_.pass.empty()) return fail("Missing password");
        const int connected = client_.connect(settings_.host.c_str(), settings_.pop3_port.c_str());
        if (connected < 1) {
            view_.connect_failed(text_of(settings_.host), connected);
            return 1;
        }
        if (client_.login(settings_.user.c_str(), settings_.pass.c_str()) <= 0) {
            view_.reply_failed(client_.reply_line());
            return 1;
        }
        const int count = client_.status();
        if (count < 0) {
            view_.reply_failed(client_.reply_line());
            return 1;
        }
        if (std::optional<int> answered = request_.answer_after_login()) return *answered;

        if (!settings_.rm && settings_.masq.empty()) view_.message_count(count);
        client_.raw = settings_.raw;
        client_.extract = settings_.extract;
        client_.html = settings_.html;
        client_.brief = settings_.br;
        row_.to = row_value(settings_.user + "@" + settings_.host);
        row_.subject = row_value(settings_.subject);

        view_.begin_listing();
        for (std::int64_t i = settings_.first_msg; i <= count; ++i) {
            if (i > settings_.last_msg) break;
            if (settings_.rm && settings_.br) break;
            const int code = process_message(static_cast<std::int32_t>(i));
            if (code != kGoOn) return code;
        }
        view_.end_listing();

        if (settings_.rm) {
            const std::int32_t last = count < settings_.last_msg ? count : settings_.last_msg;
            for (std::int64_t k = last; k >= settings_.first_msg; --k) {
                view_.deleting(k);
                client_.remove(static_cast<int>(k));
            }
        }
        client_.quit_and_close();
        view_.end_repetition();
        if (settings_.every > 0) return kGoOn;
        return 0;
    }

    int fail(std::string_view line) {
        view_.fatal_line(line);
        return 1;
    }

    bool masq_matches() const {
        const SharedString name = display_name(SharedString::from_bytes(row_.to.data(), row_.to.size()));
        return text_of(name) == text_of(settings_.masq);
    }

    // One message of the range. Results: kGoOn; else the exit code.
    int process_message(std::int32_t number) {
        row_.number = number;
        if (number > 0) {
            client_.retrieve(number);
            row_.to = client_.to();
        }
        if (!settings_.masq.empty() && !masq_matches()) return kGoOn;

        row_.row_number = ++row_count_;
        view_.begin_row(row_);
        row_.sender = number > 0 ? client_.sender() : "";
        if (number > 0) row_.subject = client_.subject();
        row_.date = number > 0 ? client_.date() : "";

        if (!settings_.reply) view_.row_headers(row_);
        view_.begin_row_body(settings_.br != 0);

        if (!settings_.file.empty()) {
            save_message(client_, settings_);
        } else if (!settings_.br) {
            if (show_message(client_, settings_, view_, row_.reply_text) != 0) return 1;
        }
        if (!settings_.relay.empty() && forward_message(client_, settings_) != 0) return 1;
        view_.end_row(row_);
        return kGoOn;
    }

    RunSettings& settings_;
    MailboxView& view_;
    MailboxRequest& request_;
    RepetitionPause pause_;
    Pop3Client client_;

    std::int64_t row_count_ = 0;  // rows shown since the program started
    MessageRow row_;
};

}  // namespace

RunPacing program_pacing() { return RunPacing{&platform::sleep_milliseconds, 299}; }

int run_mailbox_repeating(RunSettings& settings, MailboxView& view, MailboxRequest& request,
                          const RunPacing& pacing) {
    MailboxRun run(settings, view, request, pacing);
    return run.run();
}
