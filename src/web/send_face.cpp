#include "web/send_face.h"


#include "core/text_helpers.h"
#include "send/send_output.h"
#include "send/send_run.h"
#include "web/run_jobs.h"
#include "web/web_pages.h"

namespace {

// The lines of a web send as page text: what the request or a server put in a line (addresses,
// the subject, the host, reply lines, the trace) never becomes markup.
class PageTextOutput final : public SendOutput {
public:
    void line(std::string_view text) override { console_output().line(html_escape(text)); }
};

}  // namespace

int run_send_face(const RunOptions& options) {
    if (!options.cgi) return run_send(send_job(options), console_output());
    end_header_block(options);
    if (options.reply) write_result_page_head(options);
    PageTextOutput page;
    return run_send(send_job(options), page);
}
