#include "web/form_fields.h"

#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/shared_string.h"
#include "core/verbose.h"
#include "mime/attachment_list.h"
#include "platform/console.h"
#include "web/multipart_form.h"

namespace {

SharedString text_of(std::string_view value) {
    return SharedString::from_bytes(value.data(), value.size());
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One decoded field of a URL-encoded body.
void apply_encoded_field(RunSettings& settings, std::string_view field, bool last) {
    std::size_t equals = field.find('=');
    std::string_view name = field.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? std::string_view{}
                                                              : field.substr(equals + 1);
    if (name == "zenmar_verbose") {
        verbose = 1;
    } else if (name == "zenmar_html") {
        settings.html = 1;
    } else if (name == "zenmar_host") {
        settings.host = text_of(value);
    } else if (name == "zenmar_to") {
        settings.to = text_of(value);
    } else if (name == "zenmar_cc") {
        settings.cc = text_of(value);
    } else if (name == "zenmar_subject") {
        settings.subject = text_of(value);
    } else if (name == "zenmar_user") {
        settings.user = text_of(value);
    } else if (name == "zenmar_pass") {
        settings.pass = text_of(value);
    } else if (name == "zenmar_data") {
        settings.msg += text_of(value);
        settings.msg += "\n";
    } else {
        settings.msg += text_of(field);
        if (!last) settings.msg += "\n";
    }
}

}  // namespace

void read_url_encoded_form(RunSettings& settings, BodyInput& body) {
    try {
        std::string field;
        for (int c = body.get(); c >= 0; c = body.get()) {
            if (c == '&') {
                apply_encoded_field(settings, field, false);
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
        apply_encoded_field(settings, field, true);
    } catch (const std::bad_alloc&) {
        // Out of memory: the fields applied so far stay.
    } catch (const std::length_error&) {
    }
}

void read_url_encoded_form(RunSettings& settings) {
    BodyInput body(std::cin, announced_content_length());
    read_url_encoded_form(settings, body);
}

void apply_form_fields(RunSettings& settings, const FormFieldList& fields) {
    if (fields.find("zenmar_verbose")) verbose = 1;
    if (fields.find("zenmar_html")) settings.html = 1;
    struct TextField {
        const char* name;
        SharedString RunSettings::*setting;
    };
    static const TextField text_fields[] = {
        {"zenmar_subject", &RunSettings::subject}, {"zenmar_to", &RunSettings::to},
        {"zenmar_cc", &RunSettings::cc},           {"zenmar_host", &RunSettings::host},
        {"zenmar_user", &RunSettings::user},       {"zenmar_pass", &RunSettings::pass},
        {"zenmar_data", &RunSettings::msg},
    };
    for (const TextField& field : text_fields)
        if (std::optional<std::string_view> value = fields.find(field.name))
            settings.*field.setting = text_of(*value);
    if (std::optional<std::string_view> saved = fields.find(kSavedFileField))
        mime::add_attachment(settings.attachments, *saved);
}

void apply_upload_fields(RunSettings& settings) {
    std::cout << std::endl;
    platform::set_stdin_binary();
    FormFieldList fields;
    read_multipart_form(fields);
    apply_form_fields(settings, fields);
}
