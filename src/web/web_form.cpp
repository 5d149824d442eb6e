/*
 * Reads the request's form, multipart before URL-encoded, and returns 0 when read or absent, 1
 * when refused.
 */
#include "web/form_fields.h"

int read_web_form(RunOptions& options, std::string& messages) {
    if (options.multipart_form) return apply_upload_fields(options, messages) ? 0 : 1;
    if (!options.url_encoded_form) return 0;
    if (const char* refusal = read_url_encoded_form(options)) {
        messages += refusal;
        messages += '\n';
        return 1;
    }
    return 0;
}
