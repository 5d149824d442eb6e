#include "web/encoded_form.h"

#include "core/text_helpers.h"

namespace {

// The byte a '%' stands for, taken from `body`, added to `field`. A '%' without two
// hexadecimal digits stays as it is; the characters after it are read as usual.
void decode_escape(BodyInput& body, std::string& field) {
    int high = hex_value(static_cast<char>(body.peek()));
    if (high < 0) {
        field += '%';
        return;
    }
    int high_char = body.get();
    int low = hex_value(static_cast<char>(body.peek()));
    if (low < 0) {
        field += '%';
        field += static_cast<char>(high_char);
        return;
    }
    body.get();
    field += static_cast<char>(high * 16 + low);
}

}  // namespace

EncodedFields read_encoded_fields(BodyInput& body, std::size_t max_fields) {
    EncodedFields form;
    std::string field;
    for (int c = body.get(); c >= 0; c = body.get()) {
        if (c == '&') {
            if (form.fields.size() + 1 >= max_fields) {
                form.too_many = true;
                return form;
            }
            form.fields.push_back(std::move(field));
            field.clear();
        } else if (c == '+') {
            field += ' ';
        } else if (c == '%') {
            decode_escape(body, field);
        } else {
            field += static_cast<char>(c);
        }
    }
    form.fields.push_back(std::move(field));
    return form;
}
