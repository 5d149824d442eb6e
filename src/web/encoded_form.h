// The fields of a URL-encoded form body, read and decoded; nothing is applied here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "web/body_input.h"

struct EncodedFields {
    std::vector<std::string> fields;  // in order; a body holds one at least (maybe empty)
    bool too_many = false;            // more than the limit: the reading stopped there
};

// Reads the body up to the announced length or the end of the input: '+' is a blank, '%' and
// two hexadecimal digits the byte they spell (a '%' without them stays as it is), '&' ends a
// field. Stops with `too_many` at the field after `max_fields`. Linear in the body's length.
EncodedFields read_encoded_fields(BodyInput& body, std::size_t max_fields);
