// The multipart form reader fed directly: bodies as fixtures, an input stream in place of
// standard input, the messages collected, uploads below a private test directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/paths.h"
#include "support/run_program.h"
#include "web/body_input.h"
#include "web/form_field_list.h"
#include "web/multipart_bodies.h"
#include "web/multipart_form.h"
#include "web/upload_directory.h"
#include "web/upload_file.h"

namespace {

using namespace multipart_bodies;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Sends hand-built bodies through MultipartForm and checks the fields, the messages and the files
// it leaves. read_body is the usual path: it wraps the body in a BodyInput with an announced
// length, runs the form and returns a Reading, so the form itself is gone when a test looks at the
// result. Saved uploads outlive the form, until remove_upload_directories or the end of the test's
// TempDir. Tests that share one directory among their cases therefore depend on what earlier cases
// left in it.
struct Reading {
    std::string messages;
    FormFieldList fields;
    std::int64_t consumed = 0;
    std::int64_t stream_position = 0;  // bytes the reader took from the stream
    bool upload_refused = false;
};

// Reads `body` announced as `length` bytes (the body's own size when negative).
Reading read_body(const std::string& body, const std::string& data_directory, std::int64_t length = -1,
                  std::uint64_t upload_limit = kDefaultUploadLimit) {
    std::istringstream in(body);
    // The announced length is separate from the body's size so that a test can make them disagree;
    // 0 is a real announcement, which is why the default is negative.
    BodyInput input(in, length < 0 ? static_cast<std::int64_t>(body.size()) : length);
    Reading reading;
    MultipartForm form(
        input, [&reading](std::string_view text) { reading.messages += text; }, data_directory,
        upload_limit);
    form.read(reading.fields);
    reading.upload_refused = form.upload_refused();
    reading.consumed = input.consumed();
    // A read that met the end leaves the stream's state bits set, and tellg would then return -1.
    // That would satisfy the "not past the announced body" check without testing it, so the state
    // is cleared first.
    in.clear();
    reading.stream_position = static_cast<std::int64_t>(in.tellg());
    return reading;
}

// The marker keeps a missing field apart from one stored with an empty value; the tests expect
// both.
std::string value_of(const FormFieldList& fields, const char* name) {
    auto value = fields.find(name);
    return value ? std::string(*value) : std::string("<none>");
}

// Files below the data directory, as paths relative to it.
std::vector<std::string> files_below(const std::string& directory) {
    // Directories are not listed, so an empty result can still mean that an upload directory was
    // left. Tests that must rule this out use fs::is_empty on the data directory.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), directory).string());
    return found;
}

TEST(MultipartForm, ComposeFormWithFileAndFields) {
    TempDir data;
    // File data with line ends, a false start of the delimiter and binary bytes, over several
    // blocks.
    std::string file_data = "first\r\nsecond\r\n" + std::string("\r\n") +
                            kDeclaration.substr(0, 20) + "x\r\n" + std::string("\0\xff\r", 3);
    // The fixed seed gives the same 5000 bytes in each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int i = 0; i < 5000; ++i) file_data += static_cast<char>(random() % 256);
    // A field follows the file on purpose: it arrives intact only if the reader found the true
    // delimiter after the binary data and went on from there.
    std::string body = field_part("zenmar_to", "ann@example.com") +
                       field_part("zenmar_subject", "Plans") +
                       field_part("zenmar_data", "line 1\r\nline 2\r\nline 3") +
                       file_part("C:\\My Files\\a&b.txt", file_data) +
                       field_part("zenmar_html", "on") + closing();
    Reading r = read_body(body, data.path());

    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(r.consumed, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(value_of(r.fields, "zenmar_to"), "ann@example.com");
    EXPECT_EQ(value_of(r.fields, "zenmar_subject"), "Plans");
    // In a field's value CR LF becomes a single line feed; the file's data, compared further down,
    // keeps its line ends byte for byte.
    EXPECT_EQ(value_of(r.fields, "zenmar_data"), "line 1\nline 2\nline 3");
    EXPECT_EQ(value_of(r.fields, "zenmar_html"), "on");
    EXPECT_EQ(value_of(r.fields, "zenmar_mimetype"), "text/plain");

    std::string saved = value_of(r.fields, "zenmar_filename");
    fs::path saved_path(saved);
    // The colon, the two backslashes, the blank and the ampersand of the client's name each became
    // an underscore. The client's folders stay as part of the name and create no directories.
    EXPECT_EQ(saved_path.filename().string(), "C__My_Files_a_b.txt");
    // A directory of its own, directly below the data directory, private to the user.
    EXPECT_EQ(saved_path.parent_path().parent_path().string(), data.path());
#ifdef _WIN32
    EXPECT_TRUE(platform::DirectoryHandle::open(saved_path.parent_path().string()).is_private());
#else
    // Masking with the group and other bits leaves the owner's rights out of the comparison; a
    // single right for anyone else makes the result differ from none.
    auto permissions = fs::status(saved_path.parent_path()).permissions();
    EXPECT_EQ(permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
    EXPECT_EQ(testing_support::read_file(saved), file_data);
    EXPECT_EQ(files_below(data.path()).size(), 1u);
}

TEST(MultipartForm, OrdinaryFields) {
    TempDir data;
    const std::string long_line(1022, 'y');  // 1022 bytes and CR LF: one byte too many
    // A value whose first line is empty is not stored, even if text follows, but the next field
    // still is. A line that is too long ends the reading, and the message tells whether it was the
    // first line of the value or a later one. In the later case the good first line "ok" is
    // dropped with the rest.
    struct Case {
        const char* title;
        std::string body;
        std::vector<std::pair<const char*, std::string>> expected;
        std::string messages;
    } cases[] = {
        {"three lines", field_part("note", "one\r\ntwo\r\nthree") + closing(),
         {{"note", "one\ntwo\nthree"}}, ""},
        {"empty first line", field_part("note", "\r\nlater text") + field_part("b", "2") + closing(),
         {{"note", "<none>"}, {"b", "2"}}, ""},
        {"empty value", field_part("note", "") + closing(), {{"note", "<none>"}}, ""},
        {"capitals", field_part("ZENMAR_TO", "x@example.com") + closing(),
         {{"zenmar_to", "x@example.com"}}, ""},
        {"same name twice", field_part("a", "first") + field_part("A", "second") + closing(),
         {{"a", "second"}}, ""},
        {"the reader's own names are not taken from the form",
         field_part("zenmar_filename", "/etc/passwd") + field_part("Zenmar_MimeType", "x/y") + closing(),
         {{"zenmar_filename", "<none>"}, {"zenmar_mimetype", "<none>"}}, ""},
        {"first line too long", field_part("a", "1") + field_part("b", long_line) + closing(),
         {{"a", "1"}, {"b", "<none>"}}, "<br>Error 3 getting field value\n"},
        {"later line too long", field_part("a", "1") + field_part("b", "ok\r\n" + long_line) + closing(),
         {{"a", "1"}, {"b", "<none>"}}, "<br>Error 3 getting part boundary after field value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Reading r = read_body(c.body, data.path());
        EXPECT_EQ(r.messages, c.messages);
        // Just the names listed in the row are checked, so a row that expects a field to be
        // missing has to list it with the marker.
        for (const auto& [name, value] : c.expected) EXPECT_EQ(value_of(r.fields, name), value) << name;
    }
    EXPECT_TRUE(files_below(data.path()).empty());
}

TEST(MultipartForm, RefusedDeclarationIsQuotedInThePage) {
    TempDir data;
    // An empty message marks a declaration that is accepted. The row with 61 dashes and a digit is
    // refused at 62 characters, though its characters are harmless. The quoted text is escaped for
    // the page, and the quote ends at a zero byte, so the tag after it does not show.
    struct Case {
        std::string declaration;
        std::string messages;
    } cases[] = {
        {"----WebKitFormBoundary3AzFizBP7BqvfFUA", ""},
        {"--a b", "<br>Error parsing boundary declaration: --a b\n"},
        {"", "<br>Error parsing boundary declaration: \n"},
        {std::string(61, '-') + "1", "<br>Error parsing boundary declaration: " + std::string(61, '-') + "1\n"},
        {"--<b>", "<br>Error parsing boundary declaration: --&lt;b&gt;\n"},
        {std::string("--a\0<b>", 7), "<br>Error parsing boundary declaration: --a\n"},  // up to a 0 byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        // Built by hand because field_part and closing use the fixed kDeclaration, while here the
        // declaration is what varies.
        std::string body = c.declaration + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n" +
                           c.declaration + "--\r\n";
        Reading r = read_body(body, data.path());
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(value_of(r.fields, "a"), c.messages.empty() ? "v" : "<none>");
    }
}

TEST(MultipartForm, FilePartsThatSaveNothing) {
    // A file input left empty (with the Content-Type line that browsers send for it, or
    // without) adds nothing and the fields after it still count. A closing line where a file's
    // data should begin ends the form: nothing is saved or published, nothing after it read.
    TempDir data;
    const std::string file_headers =
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"a.txt\"\r\n";
    const std::string warning = "<br>Warning: No Content-Type found. Okay on Apple Macintosh Computers.\n";
    // later_field is the value expected for the field sent after the part: "on" where reading went
    // on, the marker where a closing line had already ended the form.
    struct Case {
        std::string part;
        std::string messages;
        std::string later_field;
    } cases[] = {
        {empty_file_part(true), "", "on"},
        {empty_file_part(false), "", "on"},
        {file_headers + "Content-Type: text/plain\r\n" + closing(), "", "<none>"},
        {file_headers + closing(), warning, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Reading r = read_body(field_part("a", "1") + c.part + field_part("zenmar_verbose", "on") + closing(),
                              data.path());
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(value_of(r.fields, "a"), "1");
        EXPECT_EQ(value_of(r.fields, "zenmar_verbose"), c.later_field);
        EXPECT_EQ(value_of(r.fields, "zenmar_filename"), "<none>");
        EXPECT_EQ(value_of(r.fields, "zenmar_mimetype"), "<none>");
        // The file input's own name must not turn up as a field either.
        EXPECT_EQ(value_of(r.fields, "filename"), "<none>");
    }
    // Stricter than files_below: not even an empty upload directory may have been made.
    EXPECT_TRUE(fs::is_empty(data.path()));
}

TEST(MultipartForm, FileWithoutContentType) {
    TempDir data;
    // Written out because file_part puts in a Content-Type line whatever type it is given.
    std::string body = kDeclaration +
        "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"notes.txt\"\r\n\r\n"
        "abc\r\n" + closing();
    Reading r = read_body(body, data.path());
    EXPECT_EQ(r.messages, "<br>Warning: No Content-Type found. Okay on Apple Macintosh Computers.\n");
    // The type is stored but empty, which differs from the marker for a missing field: a file was
    // saved, its type is unknown.
    EXPECT_EQ(value_of(r.fields, "zenmar_mimetype"), "");
    EXPECT_EQ(testing_support::read_file(value_of(r.fields, "zenmar_filename")), "abc");
}

TEST(MultipartForm, MessagesGoOutWhenTheyOccur) {
    // The warning about a missing Content-Type is in the page before the file's data is read;
    // a failure's message comes when the reading stops.
    TempDir data;
    const std::string file_data(200000, 'd');
    const std::string body = kDeclaration +
        "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"big.bin\"\r\n\r\n" + file_data;
    std::istringstream in(body);
    // Announcing 10 bytes more than the stream holds makes the stream's end stop the reader, not
    // the announced length, which would add a message of its own.
    BodyInput input(in, static_cast<std::int64_t>(body.size()) + 10);
    std::vector<std::pair<std::string, std::int64_t>> messages;  // each message and the bytes read by then
    MultipartForm form(
        input, [&](std::string_view text) { messages.emplace_back(text, input.consumed()); }, data.path());
    FormFieldList fields;
    form.read(fields);
    // ASSERT and not EXPECT, because the lines below index both entries and must not run with
    // fewer.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, "<br>Warning: No Content-Type found. Okay on Apple Macintosh Computers.\n");
    // The difference is the size of the header lines, blank line included: not one byte of file
    // data had been counted when the warning came.
    EXPECT_EQ(messages[0].second, static_cast<std::int64_t>(body.size() - file_data.size()));
    EXPECT_EQ(messages[1].first, "<br>Error 3 returned from part_read while reading file data\n");
    EXPECT_EQ(messages[1].second, static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(files_below(data.path()).empty());
}

TEST(MultipartForm, MessagesOfMalformedBodies) {
    // Every place the reading can stop has its own message; a body that ends early adds nothing
    // to it, a line that is too long neither.
    TempDir data;
    const std::string file_headers =
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"f.txt\"\r\n";
    const std::string empty_file_headers =
        kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"\"\r\n";
    // The rows break off at successive places of a part. The last one differs: a delimiter ends
    // the file's data but its line runs on for 200 dashes, so two messages come, first from the
    // delimiter line and then from the file read that contains it.
    struct Case {
        std::string body;
        std::string messages;
    } cases[] = {
        {field_part("a", "1") + kDeclaration + "\r\nContent-Disposition: form-data; name=\"b\"\r\n",
         "<br>Error 3 getting line after Content-Disposition line\n"},
        {field_part("a", "1") + file_headers + "Content-Type: text/plain\r\n",
         "<br>Error 3 getting null line for non-empty file\n"},
        {field_part("a", "1") + empty_file_headers + "Content-Type: text/plain\r\n",
         "<br>Error 3 getting null line for empty file\n"},
        {field_part("a", "1") + empty_file_part(false), "<br>Error 3 getting part boundary after empty file\n"},
        {field_part("a", "1") + file_part("f.txt", "abc") + kDeclaration + std::string(200, '-') + "\r\n",
         "<br>Error 3 getting part boundary after file boundary\n"
         "<br>Error 3 returned from part_read while reading file data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages);
        // With 100 bytes more announced than sent, none of these rows reaches the announced
        // length, so its message cannot mix with the expected ones.
        Reading r = read_body(c.body, data.path(), static_cast<std::int64_t>(c.body.size()) + 100);
        EXPECT_EQ(r.messages, c.messages);
        // The field completed before the fault is kept; a failure does not undo what was stored.
        EXPECT_EQ(value_of(r.fields, "a"), "1");
        EXPECT_TRUE(files_below(data.path()).empty());
    }
}

TEST(MultipartForm, SanitisedServerFileNames) {
    // Replacement goes character by character, so the length stays: "../../etc/passwd" gets three
    // underscores for each "../" and one for the last slash. A single dot inside or before a name
    // stays, but dots in a row and a name that is just a dot are replaced, so no result can mean a
    // current or parent directory. Bytes of UTF-8 letters are kept.
    struct Case {
        const char* client;
        const char* server;
    } cases[] = {
        {"C:\\My Files\\a&b.txt", "C__My_Files_a_b.txt"},
        {"report.pdf", "report.pdf"},
        {".profile", ".profile"},
        {"$%&*:<>?[\\]|/", "_____________"},
        {"../../etc/passwd", "______etc_passwd"},
        {"..", "__"},
        {".", "_"},
        {"a..b...c", "a__b___c"},
        {"tab\there\x01.txt", "tab_here_.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_upload_name(c.client), c.server) << c.client;
}

TEST(MultipartForm, ServerFileNameLimit) {
    TempDir data;
    // The limit is measured on the data directory, a slash and the name. The request's own
    // directory lies between them in the real path but is not counted, so a name of exactly this
    // length is still saved.
    const std::size_t room = kMaxServerNameLength - data.path().size() - 1;  // after "<dir>/"
    std::string fits(room, 'n');
    Reading r = read_body(file_part(fits, "data") + closing(), data.path());
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(fs::path(value_of(r.fields, "zenmar_filename")).filename().string(), fits);

    std::string too_long(room + 1, 'n');
    r = read_body(file_part(too_long, "data") + closing(), data.path());
    // The path in the message is the measured one, without the request's own directory.
    EXPECT_EQ(r.messages, "<br>File name too long on server (>248 characters). Server file name is: " +
                              platform::join_path(data.path(), too_long) + "\n");
    EXPECT_EQ(value_of(r.fields, "zenmar_filename"), "<none>");
    EXPECT_EQ(files_below(data.path()).size(), 1u);  // only the first upload
}

TEST(MultipartForm, BodyShorterOrLongerThanAnnounced) {
    TempDir data;
    const std::string file_data(3000, 'd');
    const std::string body = field_part("a", "1") + file_part("f.txt", file_data) + closing();
    // Offset of the first byte of file data; adding 100 to it ends a body or an announced length
    // inside the 3000 bytes.
    const std::int64_t file_start = static_cast<std::int64_t>(body.find(file_data));
    // Ends inside the delimiter line after field a's value.
    const std::int64_t in_field = static_cast<std::int64_t>(field_part("a", "1").size()) + 5;
    // Two kinds of shortfall are told apart. If the announced length runs out first, a line about
    // more data on stdin comes before the usual error; if the stream ends first, the usual error
    // stands alone. field_stored is false when the cut falls in the delimiter line after the
    // value, because a field is stored once that line has been read. The row that lacks just the
    // final line end shows that a file received in full is still dropped.
    struct Case {
        const char* title;
        std::string body;
        std::int64_t length;
        std::string messages;
        bool field_stored;
    } cases[] = {
        {"announced length ends inside the file data", body, file_start + 100,
         "<br>part_read: there is more data on stdin than CONTENT_LENGTH indicates.\n"
         "<br>Error 3 returned from part_read while reading file data\n", true},
        {"announced length ends inside a field's delimiter line", body, in_field,
         "<b>part_gets: there is more data on stdin than CONTENT_LENGTH indicates.\n"
         "<br>Error 3 getting part boundary after field value\n", false},
        {"announced length ends after the closing delimiter, before its line end", body,
         static_cast<std::int64_t>(body.size()) - 2,
         "<b>part_gets: there is more data on stdin than CONTENT_LENGTH indicates.\n"
         "<br>Error 3 getting part boundary after file boundary\n"
         "<br>Error 3 returned from part_read while reading file data\n", true},
        {"nothing announced", body, 0,
         "<b>part_gets: there is more data on stdin than CONTENT_LENGTH indicates.\n"
         "<br>Error 3 getting boundary declaration\n", false},
        {"body ends inside the file data", body.substr(0, static_cast<std::size_t>(file_start) + 100),
         static_cast<std::int64_t>(body.size()), "<br>Error 3 returned from part_read while reading file data\n",
         true},
        {"body ends between parts", field_part("a", "1") + kDeclaration + "\r\n",
         static_cast<std::int64_t>(body.size()), "<br>Error 3 getting Content-Disposition line\n", true},
        {"empty body", "", 500, "<br>Error 3 getting boundary declaration\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Reading r = read_body(c.body, data.path(), c.length);
        EXPECT_EQ(r.messages, c.messages);
        // A web server need not close standard input after the body, so a read past the announced
        // length could wait without end. This looks at the stream itself, while consumed is the
        // reader's own count.
        EXPECT_LE(r.stream_position, c.length);  // never a byte past the announced body
        EXPECT_LE(r.consumed, c.length);
        // An incomplete upload does not stay behind to be sent.
        EXPECT_TRUE(files_below(data.path()).empty());
        EXPECT_EQ(value_of(r.fields, "a"), c.field_stored ? "1" : "<none>");
    }
}

TEST(MultipartForm, EveryRequestSavesIntoADirectoryOfItsOwn) {
    TempDir data;
    // Both requests send the same client name on purpose: without separate directories the second
    // upload would overwrite or be refused by the first.
    Reading first = read_body(file_part("same.txt", "from the first user") + closing(), data.path());
    Reading second = read_body(file_part("same.txt", "from the second user") + closing(), data.path());
    std::string first_path = value_of(first.fields, "zenmar_filename");
    std::string second_path = value_of(second.fields, "zenmar_filename");
    EXPECT_NE(first_path, second_path);
    EXPECT_EQ(testing_support::read_file(first_path), "from the first user");
    EXPECT_EQ(testing_support::read_file(second_path), "from the second user");

    // At the end of the run every upload goes with its directory, whether the send run
    // deleted the file already (-rm) or not.
    fs::remove(first_path);
    // The forms that made these directories no longer exist, so the list of them is kept outside
    // the form and covers both requests.
    remove_upload_directories();
    EXPECT_TRUE(fs::is_empty(data.path()));
}

TEST(MultipartForm, UploadsBeyondTheLimitAreRefusedAndNotKept) {
    TempDir data;
    const std::string refused = "<br>Upload refused: larger than 5000 bytes\n";
    // The limit holds for the request's files together: 3000 and 2001 bytes make 5001, one over
    // 5000, though each file would fit alone. The second is then refused and removed, while the
    // first stays, hence files_left is 1. Exactly 5000 bytes still pass.
    struct Case {
        const char* title;
        std::string files;  // the file parts, between a field before and one after
        std::string messages;
        std::size_t files_left;  // until the end of the run
    } cases[] = {
        {"at the limit", file_part("a.bin", std::string(5000, 'a')), "", 1},
        {"one byte over", file_part("a.bin", std::string(5001, 'a')), refused, 0},
        {"far over, in many blocks", file_part("a.bin", std::string(300000, 'a')), refused, 0},
        {"two files over the limit together",
         file_part("a.bin", std::string(3000, 'a')) + file_part("b.bin", std::string(2001, 'b')), refused, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string body = field_part("zenmar_to", "ann@example.com") + c.files +
                                 field_part("zenmar_subject", "after") + closing();
        Reading r = read_body(body, data.path(), -1, 5000);
        EXPECT_EQ(r.messages, c.messages);
        // The flag follows the message: the page text and upload_refused have to agree in each
        // row.
        EXPECT_EQ(r.upload_refused, !c.messages.empty());
        EXPECT_EQ(value_of(r.fields, "zenmar_to"), "ann@example.com");
        EXPECT_EQ(files_below(data.path()).size(), c.files_left);
        if (c.messages.empty()) {
            EXPECT_EQ(value_of(r.fields, "zenmar_subject"), "after");
        } else {
            // The reading stops at the refused file: nothing after it is read or stored.
            EXPECT_EQ(value_of(r.fields, "zenmar_subject"), "<none>");
            // Fewer bytes taken than sent proves that the rest of the body was left unread and not
            // read and thrown away.
            EXPECT_LT(r.consumed, static_cast<std::int64_t>(body.size()));
        }
        // The rows share one data directory, so each has to clear it, or files_left of the next
        // row would count these files too.
        remove_upload_directories();
        EXPECT_TRUE(fs::is_empty(data.path()));
    }
}

TEST(MultipartForm, UnwritableDataDirectory) {
    TempDir data;
    // The directory is not created, so making the upload's own directory below it has to fail.
    std::string missing = data.path() + "/missing";
    Reading r = read_body(file_part("a.txt", "x") + closing(), missing);
    // rfind with position 0 can match at the start alone, so this is a test for the beginning of
    // the message.
    EXPECT_EQ(r.messages.rfind("<br>Unable to open file on server for output:", 0), 0u) << r.messages;
    // The text between the fixed beginning and the path is not pinned; the path is followed by the
    // line end, so it has to close a line of the message.
    EXPECT_NE(r.messages.find("/" + platform::join_path(missing, "a.txt") + "\n"), std::string::npos)
        << r.messages;
    EXPECT_EQ(value_of(r.fields, "zenmar_filename"), "<none>");
}

}  // namespace
