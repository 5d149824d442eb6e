/*
 * Turns a request's form body into run settings along two paths. A URL-encoded body is decoded in
 * full and its fields are then applied in order, so a later field replaces an earlier one while
 * message text accumulates. An upload is first collected into a FormFieldList and then looked up
 * by name, so the newest entry wins. On both paths a refusal returns before any setting has
 * changed.
 */
#include "web/form_fields.h"

#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/verbose.h"
#include "mime/attachment_list.h"
#include "platform/console.h"
#include "web/config_file.h"
#include "web/encoded_form.h"
#include "web/multipart_form.h"
#include "web/request_limits.h"

namespace {

// One decoded field of a URL-encoded body.
void apply_encoded_field(RunOptions& options, std::string_view field, bool last) {
    std::size_t equals = field.find('=');
    std::string_view name = field.substr(0, equals);
    // Without '=' the position is npos, and npos + 1 wraps to 0: substr would then hand back the
    // name as the value.
    std::string_view value = equals == std::string_view::npos ? std::string_view{}
                                                              : field.substr(equals + 1);
    if (name == "zenmar_verbose") {
        verbose = 1;
    } else if (name == "zenmar_html") {
        options.html = true;
    } else if (name == "zenmar_host") {
        options.host = value;
    } else if (name == "zenmar_to") {
        options.to = value;
    } else if (name == "zenmar_cc") {
        options.cc = value;
    } else if (name == "zenmar_subject") {
        options.subject = value;
    } else if (name == "zenmar_user") {
        options.user = value;
    } else if (name == "zenmar_pass") {
        options.password = value;
    } else if (name == "zenmar_token") {
        options.form_token = value;
    } else if (name == "zenmar_data") {
        options.text += value;
        options.text += '\n';
    } else {
        // The text counts whole, with any '=' in it: the body "a=1&zenmar_to=x&b" gives the text
        // "a=1", a line break and "b".
        options.text += field;
        if (!last) options.text += '\n';
    }
}

}  // namespace

const char* read_url_encoded_form(RunOptions& options, BodyInput& body) {
    if (body.announced() > kMaxEncodedFormBytes) return kFormTooLarge;
    try {
        const EncodedFields form = read_encoded_fields(body, kMaxFormFields);
        if (form.too_many) return kTooManyFormFields;
        for (std::size_t i = 0; i < form.fields.size(); ++i)
            apply_encoded_field(options, form.fields[i], i + 1 == form.fields.size());
    } catch (const std::bad_alloc&) {
        // Out of memory: the fields applied so far stay.
    } catch (const std::length_error&) {
    }
    return nullptr;
}

const char* read_url_encoded_form(RunOptions& options) {
    BodyInput body(std::cin, announced_content_length());
    return read_url_encoded_form(options, body);
}

void apply_form_fields(RunOptions& options, const FormFieldList& fields) {
    if (fields.find("zenmar_verbose")) verbose = 1;
    if (fields.find("zenmar_html")) options.html = true;
    struct TextField {
        const char* name;
        std::string RunOptions::*setting;
    };
    // Member pointers let one loop serve all these settings. A name missing from the form leaves
    // its setting alone, while one sent with an empty value clears it.
    static const TextField text_fields[] = {
        {"zenmar_subject", &RunOptions::subject}, {"zenmar_to", &RunOptions::to},
        {"zenmar_cc", &RunOptions::cc},           {"zenmar_host", &RunOptions::host},
        {"zenmar_user", &RunOptions::user},       {"zenmar_pass", &RunOptions::password},
        {"zenmar_data", &RunOptions::text},       {"zenmar_token", &RunOptions::form_token},
    };
    for (const TextField& field : text_fields)
        if (std::optional<std::string_view> value = fields.find(field.name))
            options.*field.setting = *value;
    // Only the newest entry is found, so one call adds at most one upload.
    if (std::optional<std::string_view> saved = fields.find(kSavedFileField))
        mime::add_attachment(options.uploads, std::string(*saved));
}

bool apply_upload_fields(RunOptions& options, std::string& messages) {
    // Must come before the first read: text mode on Windows would turn CR LF into LF and end the
    // input at a 0x1A byte, which spoils a binary file.
    platform::set_stdin_binary();
    FormFieldList fields;
    if (!read_multipart_form(fields, configured_upload_limit(), messages)) return false;
    apply_form_fields(options, fields);
    return true;
}
