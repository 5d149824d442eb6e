// Bodies of multipart/form-data requests for the form reader's tests: parts as the compose
// form sends them, joined by one declaration.
#pragma once

#include <string>

namespace multipart_bodies {

inline const std::string kDeclaration = "-----------------------------7d01a8";

inline std::string field_part(const std::string& name, const std::string& value) {
    return kDeclaration + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
}

inline std::string file_part(const std::string& client_name, const std::string& data,
                             const std::string& type = "text/plain") {
    return kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"" +
           client_name + "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n";
}

// A file input left empty, with the Content-Type line browsers send for it or without one.
inline std::string empty_file_part(bool with_type) {
    return kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"\"\r\n" +
           (with_type ? "Content-Type: application/octet-stream\r\n" : "") + "\r\n\r\n";
}

inline std::string closing() { return kDeclaration + "--\r\n"; }

}  // namespace multipart_bodies
