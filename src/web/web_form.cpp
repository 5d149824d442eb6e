// The form body of a web request: a multipart upload when -upload was given (whatever -post
// says), else a URL-encoded body with -post; without either no body is read.
#include "cli/faces.h"
#include "web/form_fields.h"

void read_web_form(RunSettings& settings) {
    if (settings.upload)
        apply_upload_fields(settings);
    else if (settings.post)
        read_url_encoded_form(settings);
}
