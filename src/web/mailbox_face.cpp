#include "web/mailbox_face.h"

#include <iostream>
#include <memory>

#include "reader/text_view.h"
#include "web/html_mailbox_view.h"
#include "web/web_auth.h"
#include "web/web_pages.h"

namespace {

class WebRequest : public MailboxRequest {
public:
    explicit WebRequest(RunSettings& settings) : settings_(settings) {}

    bool admit() override {
        if (settings_.auth && authenticate_request(settings_) != 0) return false;
        std::cout << std::endl;  // ends the response header block
        return true;
    }

    std::optional<int> answer_after_login() override {
        if (settings_.get && !settings_.file.empty()) return deliver_file(settings_);
        return std::nullopt;
    }

private:
    RunSettings& settings_;
};

}  // namespace

int run_mailbox_face(RunSettings& settings, const RunPacing& pacing) {
    std::unique_ptr<MailboxView> view;
    if (settings.html)
        view = std::make_unique<HtmlMailboxView>(settings);
    else
        view = std::make_unique<TextView>();
    MailboxRequest console;
    WebRequest web(settings);
    MailboxRequest& request = settings.cgi ? static_cast<MailboxRequest&>(web) : console;
    return run_mailbox_repeating(settings, *view, request, pacing);
}
