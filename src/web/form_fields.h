// The form fields of a web request: a URL-encoded body (-post) or the entries of an uploaded
// multipart form (-upload), written into the run's settings. The fields a form may set:
//   zenmar_verbose, zenmar_html    present: the trace switch / HTML text on, whatever the value
//   zenmar_host, zenmar_to, zenmar_cc, zenmar_subject, zenmar_user, zenmar_pass
//                                  replace the setting of the same name
//   zenmar_data                    message text (appended per field in a URL-encoded body,
//                                  replacing it in an upload)
//   zenmar_token                   the session's anti-forgery token (never part of the text)
//   zenmar_filename                (upload only) the saved file: one of the request's uploads,
//                                  the only attachments of a web send
#pragma once

#include "web/run_options.h"
#include "web/body_input.h"
#include "web/form_field_list.h"

// Reads a URL-encoded body (read_encoded_fields) and applies its fields in order. A field's
// name is its decoded text up to the first '=', its value the rest. zenmar_data adds its value
// and "\n" to `msg`; a field of any other name adds its whole text and "\n" (the last field of
// the body no "\n"). The body ends at the announced length or at the end of the input.
// Results: nullptr when the form was applied; the refusal line of request_limits.h when the
// body is announced larger than kMaxEncodedFormBytes (it is then not read) or holds more than
// kMaxFormFields fields: nothing of the form is applied then.
const char* read_url_encoded_form(RunOptions& options, BodyInput& body);
// The same over standard input with the length of "CONTENT_LENGTH".
const char* read_url_encoded_form(RunOptions& options);

// Copies the entries of an uploaded form into `settings`, values as they arrived; the saved
// file goes to the request's uploads (when it exists).
void apply_form_fields(RunOptions& options, const FormFieldList& fields);

// The upload of a web request: switches standard input to binary mode, reads the multipart body
// (read_multipart_form, with the upload limit of zenmar.txt; its messages are appended to
// `messages`, for the page) and applies the fields stored before any error. Results: false when
// an upload was refused for its size: nothing of the form is applied and the request ends there.
bool apply_upload_fields(RunOptions& options, std::string& messages);

// The form body of a web request: a multipart upload when -upload was given (whatever -post
// says), else a URL-encoded body with -post; without either no body is read.
// The messages of a multipart reading are appended to `messages`.
// Results: 0 to go on with the run; 1 when the upload or the URL-encoded form was refused (its
// line is in `messages`).
int read_web_form(RunOptions& options, std::string& messages);
