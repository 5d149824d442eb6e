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
#include "web/multipart_form.h"

namespace {

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One decoded field of a URL-encoded body.
void apply_encoded_field(RunOptions& options, std::string_view field, bool last) {
    std::size_t equals = field.find('=');
    std::string_view name = field.substr(0, equals);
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
        options.text += field;
        if (!last) options.text += '\n';
    }
}

}  // namespace

void read_url_encoded_form(RunOptions& options, BodyInput& body) {
    try {
        std::string field;
        for (int c = body.get(); c >= 0; c = body.get()) {
            if (c == '&') {
                apply_encoded_field(options, field, false);
                field.clear();
            } else if (c == '+') {
                field += ' ';
            } else if (c == '%') {
                // A '%' without two hexadecimal digits stays as it is; the characters after
                // it are read as usual.
                int high = hex_value(body.peek());
                if (high < 0) {
                    field += '%';
                    continue;
                }
                int high_char = body.get();
                int low = hex_value(body.peek());
                if (low < 0) {
                    field += '%';
                    field += static_cast<char>(high_char);
                    continue;
                }
                body.get();
                field += static_cast<char>(high * 16 + low);
            } else {
                field += static_cast<char>(c);
            }
        }
        apply_encoded_field(options, field, true);
    } catch (const std::bad_alloc&) {
        // Out of memory: the fields applied so far stay.
    } catch (const std::length_error&) {
    }
}

void read_url_encoded_form(RunOptions& options) {
    BodyInput body(std::cin, announced_content_length());
    read_url_encoded_form(options, body);
}

void apply_form_fields(RunOptions& options, const FormFieldList& fields) {
    if (fields.find("zenmar_verbose")) verbose = 1;
    if (fields.find("zenmar_html")) options.html = true;
    struct TextField {
        const char* name;
        std::string RunOptions::*setting;
    };
    static const TextField text_fields[] = {
        {"zenmar_subject", &RunOptions::subject}, {"zenmar_to", &RunOptions::to},
        {"zenmar_cc", &RunOptions::cc},           {"zenmar_host", &RunOptions::host},
        {"zenmar_user", &RunOptions::user},       {"zenmar_pass", &RunOptions::password},
        {"zenmar_data", &RunOptions::text},       {"zenmar_token", &RunOptions::form_token},
    };
    for (const TextField& field : text_fields)
        if (std::optional<std::string_view> value = fields.find(field.name))
            options.*field.setting = *value;
    if (std::optional<std::string_view> saved = fields.find(kSavedFileField))
        mime::add_attachment(options.uploads, std::string(*saved));
}

bool apply_upload_fields(RunOptions& options, std::string& messages) {
    platform::set_stdin_binary();
    FormFieldList fields;
    if (!read_multipart_form(fields, configured_upload_limit(), messages)) return false;
    apply_form_fields(options, fields);
    return true;
}
