#include "web/form_fields.h"

void read_web_form(RunOptions& options) {
    if (options.multipart_form)
        apply_upload_fields(options);
    else if (options.url_encoded_form)
        read_url_encoded_form(options);
}
