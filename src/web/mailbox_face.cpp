/*
 * Picks the view by options.html and the request handling by options.cgi, two independent choices,
 * and hands both with the job to run_mailbox_repeating. View, requests and job live in this call's
 * frame and are passed on by reference.
 */
#include "web/mailbox_face.h"

#include <functional>
#include <memory>

#include "reader/text_view.h"
#include "web/html_mailbox_view.h"
#include "web/run_jobs.h"
#include "web/web_extraction.h"
#include "web/web_pages.h"

namespace {

class WebRequest : public MailboxRequest {
public:
    WebRequest(RunOptions& options, std::function<void()> logged_in)
        : options_(options), logged_in_(std::move(logged_in)) {}

    bool admit(ReaderJob& job) override {
        // The directory depends on the job's user, so it is set here. After end_header_block,
        // output belongs to the response body.
        job.extraction_directory = web_extraction_directory(options_.host, job.user);
        end_header_block(options_);
        return true;
    }

    // Expired files are removed before the delivery, so an expired one is gone when deliver_file
    // runs. An empty result means no file was delivered here.
    std::optional<int> answer_after_login() override {
        if (logged_in_) logged_in_();
        if (options_.get || options_.extract)
            remove_expired_files(web_extraction_directory(options_.host, options_.user),
                                 options_.site.extract_lifetime);
        if (options_.get && !options_.file.empty()) return deliver_file(options_);
        return std::nullopt;
    }

private:
    RunOptions& options_;
    std::function<void()> logged_in_;
};

}  // namespace

int run_mailbox_face(RunOptions& options, const RunPacing& pacing,
                     std::function<void()> logged_in) {
    std::unique_ptr<MailboxView> view;
    if (options.html)
        view = std::make_unique<HtmlMailboxView>(options);
    else
        view = std::make_unique<TextView>();
    MailboxRequest console;
    WebRequest web(options, std::move(logged_in));
    MailboxRequest& request = options.cgi ? static_cast<MailboxRequest&>(web) : console;
    ReaderJob job = reader_job(options);
    return run_mailbox_repeating(job, *view, request, pacing);
}
