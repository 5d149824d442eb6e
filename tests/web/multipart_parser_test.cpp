// The multipart form parser fed directly from an input stream: the parts, headers and bodies it
// yields, and where and why it stops on a malformed body. No files, no output.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "web/body_input.h"
#include "web/multipart_bodies.h"
#include "web/multipart_parser.h"

namespace {

using namespace multipart_bodies;

// Holds what one run of parse() yields. The loop there appends to parts and blocks while it drives
// the parser; error, consumed and stream_position are read once the parser has stopped. The last
// two measure the same reading from two sides, the input's own count and the stream's position.
struct Parse {
    std::vector<std::string> parts;  // one text per part: its headers and its body
    // Empty when the parser stopped without reporting a fault.
    std::optional<FormError> error;
    std::int64_t consumed = 0;
    std::int64_t stream_position = 0;         // bytes the parser took from the stream
    std::vector<std::size_t> blocks;  // sizes of the file data blocks handed out
};

// The kind decides which facts show in the text. An empty file drops its body and its headers, so
// bytes delivered for one would go unnoticed here. A file tells a missing Content-Type from a
// given one, and a part without data from one whose data is merely empty, which ends in ": ".
std::string describe(const FormPart& part, const std::string& body) {
    switch (part.kind) {
    case FormPart::Kind::field: return "field " + part.name + "=" + body;
    case FormPart::Kind::empty_file: return "empty file " + part.name;
    case FormPart::Kind::file: break;
    }
    return "file " + part.name + " [" + part.filename + "] " +
           part.content_type.value_or("(no type)") + (part.has_data ? ": " + body : " (no data)");
}

// Parses `body` announced as `length` bytes (the body's own size when negative). A part whose
// body was cut by a failure is described with " ...cut" after what it got.
Parse parse(const std::string& body, std::int64_t length = -1) {
    std::istringstream in(body);
    // The announced length may differ from what the stream holds: a smaller one stops the parser
    // with bytes left over, a larger one makes the stream run dry first.
    BodyInput input(in, length < 0 ? static_cast<std::int64_t>(body.size()) : length);
    MultipartParser parser(input);
    Parse result;
    FormPart part;
    while (parser.next_part(part)) {
        std::string data;
        // A body can arrive in several blocks, so they are joined before the part is described.
        // The result is false when the body broke off.
        bool whole = parser.read_body([&](std::string_view block) {
            data += block;
            // Sizes from all file parts of one body go into the same list, so a check on "the last
            // block" needs a body with a single file.
            if (part.kind == FormPart::Kind::file) result.blocks.push_back(block.size());
        });
        result.parts.push_back(describe(part, data) + (whole ? "" : " ...cut"));
    }
    result.error = parser.error();
    result.consumed = input.consumed();
    // A read that hit the end leaves state bits with which tellg() returns -1. Without the reset,
    // that -1 would slip under the upper bound in check_bodies and the check would prove nothing.
    in.clear();
    result.stream_position = static_cast<std::int64_t>(in.tellg());
    return result;
}

// The expected end of a failed parse: the stage reached and the reason. An absent Stop means the
// parser must end without an error.
struct Stop {
    FormStage stage;
    FormFault fault;
};

// The ASSERT comes first because the lines below dereference both optionals. It leaves this helper
// alone when it fails; the calling test runs on.
void expect_stop(const std::optional<FormError>& error, const std::optional<Stop>& want) {
    ASSERT_EQ(error.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(static_cast<int>(error->stage), static_cast<int>(want->stage));
    EXPECT_EQ(static_cast<int>(error->fault), static_cast<int>(want->fault));
}

// Ends after the Content-Disposition line, so each case adds what follows: a Content-Type line,
// the empty line before the data, or nothing more.
const std::string kFileHeaders =
    kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"f.txt\"\r\n";

using Parts = std::vector<std::string>;

// One row of the tables below: a body, the length announced for it, and the parts and stop
// expected from it.
struct BodyCase {
    const char* title;
    std::string body;
    std::int64_t length;  // the body's own size when negative
    // Compared as a whole, so order and number of the parts count too.
    Parts parts;
    std::optional<Stop> stop;
};

void check_bodies(const std::vector<BodyCase>& cases) {
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Resolved here as well as in parse(), since the two bounds below need the real number.
        // Zero is kept as a true announcement of nothing.
        const std::int64_t length = c.length < 0 ? static_cast<std::int64_t>(c.body.size()) : c.length;
        Parse r = parse(c.body, length);
        EXPECT_EQ(r.parts, c.parts);
        expect_stop(r.error, c.stop);
        // This matters most where the stream holds more than was announced: with a length of 0 the
        // position must still be 0 although a whole form is waiting.
        EXPECT_LE(r.stream_position, length);  // never a byte past the announced body
        EXPECT_LE(r.consumed, length);
    }
}

// Field values get their line ends normalised: CR LF becomes LF, a bare LF stays, and CR CR LF
// loses one CR. File data must come back byte for byte. The last rows show where reading ends
// without an error: at the closing line, or at a part that is no form field, so the field "b"
// after it is not reported.
TEST(MultipartParser, WellFormedBodies) {
    // File data with line ends, a false start of the delimiter and binary bytes.
    const std::string file_data = "first\r\nsecond\r\n\r\n" + kDeclaration.substr(0, 20) + "x\r\n" +
                                  std::string("\0\xff\r", 3);
    // Mixes fields and a file in one body, so the parser has to find its way back to headers after
    // each kind of part. The file name keeps its backslashes, blank and ampersand.
    const std::string compose = field_part("zenmar_to", "ann@example.com") +
                                field_part("zenmar_data", "line 1\r\nline 2\nline 3\r\r\nend") +
                                file_part("C:\\My Files\\a&b.txt", file_data) +
                                field_part("zenmar_html", "on") + closing();
    // A value line equal to the declaration's first ten characters must be taken as text, not as a
    // delimiter.
    const std::string decl_10 = kDeclaration.substr(0, 10);
    using V = Parts;
    // The longest line accepted has 1021 bytes and CR LF, 1023 in all; the next test shows that
    // 1024 fails.
    check_bodies({
        {"compose form", compose, -1,
         V{"field zenmar_to=ann@example.com", "field zenmar_data=line 1\nline 2\nline 3\r\nend",
           "file filename [C:\\My Files\\a&b.txt] text/plain: " + file_data, "field zenmar_html=on"},
         {}},
        {"empty first line", field_part("a", "\r\nlater") + closing(), -1, V{"field a=\nlater"}, {}},
        {"empty value", field_part("a", "") + closing(), -1, V{"field a="}, {}},
        {"value holding the declaration's start", field_part("a", "x\r\n" + decl_10 + "\r\ny") + closing(),
         -1, V{"field a=x\n" + decl_10 + "\ny"}, {}},
        {"line of the longest length", field_part("b", std::string(1021, 'z')) + closing(), -1,
         V{"field b=" + std::string(1021, 'z')}, {}},
        {"blanks in the disposition line are optional",
         kDeclaration + "\r\nContent-Disposition:form-data;\t name=\"a\"\r\n\r\n1\r\n" + closing(), -1,
         V{"field a=1"}, {}},
        {"file without Content-Type", kFileHeaders + "\r\nabc\r\n" + closing(), -1,
         V{"file filename [f.txt] (no type): abc"}, {}},
        {"empty file inputs", empty_file_part(true) + empty_file_part(false) + field_part("a", "1") + closing(),
         -1, V{"empty file filename", "empty file filename", "field a=1"}, {}},
        {"closing line where a file's data should begin",
         kFileHeaders + "Content-Type: text/plain\r\n" + closing() + field_part("b", "2") + closing(), -1,
         V{"file filename [f.txt] text/plain (no data)"}, {}},
        {"a part that is no form field ends the reading quietly",
         field_part("a", "1") + kDeclaration + "\r\nContent-Type: text/plain\r\n\r\nx\r\n" +
             field_part("b", "2") + closing(),
         -1, V{"field a=1"}, {}},
        {"content after the closing line", field_part("a", "1") + closing() + field_part("b", "2"), -1,
         V{"field a=1"}, {}},
    });
}

// The pairs to keep apart are body_ended, where the stream runs out before the announced length,
// and the length_used faults, where the announcement runs out first. The lengths 500 and 5000
// simply exceed what those bodies hold.
TEST(MultipartParser, MalformedBodies) {
    const std::string long_line(1022, 'y');  // 1022 bytes and CR LF: one byte too many
    const std::string big_data(3000, 'd');
    const std::string big_file = file_part("f.txt", big_data) + closing();
    // An offset 100 bytes into the file data. It serves once as a too short announced length and
    // once as the place where the body itself is cut, so the same spot must give two different
    // faults.
    const std::int64_t in_big_file = static_cast<std::int64_t>(big_file.find(big_data)) + 100;
    const std::string small_file = file_part("f.txt", "abc") + closing();
    using V = Parts;
    using F = FormFault;
    using S = FormStage;
    // Several rows fix how much of a cut body is still handed out. A field keeps the lines before
    // the bad one, as in "ok". A file gives nothing for its unfinished block: neither the 100
    // bytes of the big file nor the "abc" that precedes a delimiter line which cannot be read to
    // its end.
    check_bodies({
        {"empty body", "", 500, V{}, Stop{S::declaration, F::body_ended}},
        {"nothing announced", field_part("a", "1") + closing(), 0, V{},
         Stop{S::declaration, F::length_used_in_line}},
        {"body ends between parts", field_part("a", "1") + kDeclaration + "\r\n", 5000, V{"field a=1"},
         Stop{S::disposition, F::body_ended}},
        {"body ends after the Content-Disposition line",
         kDeclaration + "\r\nContent-Disposition: form-data; name=\"a\"\r\n", 5000, V{},
         Stop{S::after_disposition, F::body_ended}},
        {"body ends after a file's Content-Type line", kFileHeaders + "Content-Type: text/plain\r\n", 5000,
         V{}, Stop{S::file_null_line, F::body_ended}},
        {"first value line too long", field_part("a", "1") + field_part("b", long_line) + closing(), -1,
         V{"field a=1", "field b= ...cut"}, Stop{S::field_value, F::line_too_long}},
        {"later value line too long", field_part("b", "ok\r\n" + long_line) + closing(), -1,
         V{"field b=ok ...cut"}, Stop{S::field_boundary, F::line_too_long}},
        {"announced length ends inside a field's delimiter line", field_part("a", "1") + closing(),
         static_cast<std::int64_t>(field_part("a", "1").size()) + 5, V{"field a=1 ...cut"},
         Stop{S::field_boundary, F::length_used_in_line}},
        {"announced length ends inside file data", big_file, in_big_file,
         V{"file filename [f.txt] text/plain:  ...cut"}, Stop{S::file_data, F::length_used_in_data}},
        {"body ends inside file data", big_file.substr(0, static_cast<std::size_t>(in_big_file)),
         static_cast<std::int64_t>(big_file.size()), V{"file filename [f.txt] text/plain:  ...cut"},
         Stop{S::file_data, F::body_ended}},
        {"announced length ends before the closing line's line end", small_file,
         static_cast<std::int64_t>(small_file.size()) - 2, V{"file filename [f.txt] text/plain:  ...cut"},
         Stop{S::file_boundary, F::length_used_in_line}},
        {"delimiter followed by a long line", file_part("f.txt", "abc") + kDeclaration +
         std::string(200, '-') + "\r\n", -1, V{"file filename [f.txt] text/plain:  ...cut"},
         Stop{S::file_boundary, F::line_too_long}},
        {"empty file input cut after its headers",
         kDeclaration + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"\"\r\n"
         "Content-Type: application/octet-stream\r\n", 5000, V{"empty file filename ...cut"},
         Stop{S::empty_file_null_line, F::body_ended}},
        {"empty file input without its delimiter line", empty_file_part(true), 5000,
         V{"empty file filename ...cut"}, Stop{S::empty_file_boundary, F::body_ended}},
    });
}

// The rows outline what is taken as a boundary line: it begins with a dash, holds something
// besides dashes, and has at most 61 characters (60 dashes and "1" pass, one dash more fails).
// Blanks and angle brackets are refused, the other punctuation shown is accepted.
TEST(MultipartParser, BoundaryDeclarations) {
    struct Case {
        std::string declaration;
        bool accepted;
    } cases[] = {
        {"------------------------------7d01a8", true},
        {"-1", true},
        {std::string(60, '-') + "1", true},
        {"----abc", true},
        {"----WebKitFormBoundary3AzFizBP7BqvfFUA", true},
        {"--a=(b)'c+d_e,f.g/h:i?j", true},
        {"--a b", false},
        {"----", false},
        {"1234", false},
        {"", false},
        {std::string(61, '-') + "1", false},
        {"--<b>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        // The declaration under test both opens and closes the form, so an accepted one must also
        // be recognised again as the delimiter after the value.
        Parse r = parse(c.declaration + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n" +
                        c.declaration + "--\r\n");
        if (c.accepted) {
            EXPECT_EQ(r.parts, std::vector<std::string>{"field a=v"});
            expect_stop(r.error, std::nullopt);
        } else {
            EXPECT_TRUE(r.parts.empty());
            expect_stop(r.error, Stop{FormStage::declaration, FormFault::bad_declaration});
            // A failed expect_stop does not end this test, so the optional is checked again before
            // it is dereferenced.
            if (r.error) {
                // The error carries the refused line without its CR LF.
                EXPECT_EQ(r.error->line, c.declaration);
            }
        }
    }
}

// next_part() is called repeatedly with no read_body() between, so it has to get past each unread
// body by itself.
TEST(MultipartParser, BodiesNotReadAreSkipped) {
    // The data holds the start of a delimiter and then 3000 more bytes, so skipping must cope with
    // a false match and with long data.
    const std::string file_data = "x\r\n" + kDeclaration.substr(0, 20) + "\r\n" + std::string(3000, 'f');
    const std::string body = field_part("a", "1\r\n2") + file_part("f.bin", file_data) +
                             empty_file_part(true) + field_part("b", "2") + closing();
    std::istringstream in(body);
    BodyInput input(in, static_cast<std::int64_t>(body.size()));
    MultipartParser parser(input);
    std::vector<std::string> names;
    FormPart part;
    while (parser.next_part(part)) names.push_back(part.name);
    // The second "filename" is the empty file input, which counts as a part like the others.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "filename", "filename", "b"}));
    EXPECT_FALSE(parser.error());
    // The last field's unread body and the closing line are consumed as well, not just the bytes
    // up to the last part's headers.
    EXPECT_EQ(input.consumed(), static_cast<std::int64_t>(body.size()));
}

TEST(MultipartParser, FileDataOfEveryLengthAroundTheBlockSize) {
    // Data lengths around one and two blocks put the delimiter at every position of a read,
    // its first byte included; tails that begin the delimiter test the held-back bytes.
    std::mt19937 random(7);
    const std::string delimiter = "\r\n" + kDeclaration;
    // Each tail stands directly before the real delimiter. One that is the delimiter less its last
    // byte forces the parser to give up a nearly complete match and still find the true one right
    // after it.
    const std::vector<std::string> tails = {"", "\r", "\r\n", "\r\n-", "\r\n" + kDeclaration.substr(0, 30),
                                            delimiter.substr(0, delimiter.size() - 1), "\r\r\n"};
    std::vector<std::size_t> lengths;
    for (std::size_t n = 980; n <= 1060; ++n) lengths.push_back(n);
    for (std::size_t n = 2000; n <= 2060; ++n) lengths.push_back(n);
    for (std::size_t length : lengths) {
        for (const std::string& tail : tails) {
            // The shortest length, 980, has to stay above the longest tail, or this unsigned
            // subtraction would wrap.
            std::string file_data(length - tail.size(), '\0');
            for (char& c : file_data) c = static_cast<char>(random() % 256);
            file_data += tail;
            SCOPED_TRACE("length " + std::to_string(length) + ", tail of " + std::to_string(tail.size()));
            // The field behind the file shows that the parser resumed at exactly the right byte.
            Parse r = parse(file_part("f.bin", file_data) + field_part("a", "1") + closing());
            ASSERT_EQ(r.parts, (std::vector<std::string>{"file filename [f.bin] text/plain: " + file_data,
                                                         "field a=1"}));
            ASSERT_FALSE(r.error);
            // Blocks are never larger than promised, and only the last may be much smaller.
            for (std::size_t i = 0; i < r.blocks.size(); ++i) {
                ASSERT_LE(r.blocks[i], kFileChunkSize);
                if (i + 1 < r.blocks.size()) {
                    // A full read may hold back bytes that could begin the delimiter, so an
                    // earlier block can fall short of the chunk size by up to the delimiter's
                    // length.
                    ASSERT_GE(r.blocks[i], kFileChunkSize - delimiter.size());
                }
            }
        }
    }
}

// The outcome of a series of part_read() calls; counts and statuses share an index, one entry per
// call.
struct PartReadResult {
    std::vector<std::size_t> counts;
    std::vector<int> statuses;
    std::string data;
    FormFault fault = FormFault::body_ended;
};

// Drives part_read() directly, without next_part(), so the body is bare data and the caller picks
// buffer size and delimiter.
PartReadResult part_read_all(const std::string& body, std::size_t size, const std::string& delimiter) {
    std::istringstream in(body);
    BodyInput input(in, static_cast<std::int64_t>(body.size()));
    MultipartParser parser(input);
    PartReadResult result;
    std::vector<char> buffer(size);
    UploadStatus status = kUploadMore;
    // Runs until a status other than kUploadMore. The cap on calls ends the loop even if the
    // parser kept asking for more without progress.
    do {
        std::size_t count = parser.part_read(buffer.data(), size, delimiter, status);
        result.counts.push_back(count);
        result.statuses.push_back(status);
        result.data.append(buffer.data(), count);
    } while (status == kUploadMore && result.counts.size() < 100000);
    result.fault = parser.last_fault();
    return result;
}

// In the first case 1024 data bytes fill the buffer exactly, so the second call meets the
// delimiter at once and returns 0 bytes. CR LF after the delimiter means another part follows,
// "--" means the form is complete.
TEST(MultipartParser, PartReadFindsTheDelimiterAtTheFirstByteOfACall) {
    std::string data(1024, 'a');
    PartReadResult r = part_read_all(data + "\r\n--5\r\n", 1024, "\r\n--5");
    EXPECT_EQ(r.counts, (std::vector<std::size_t>{1024, 0}));
    EXPECT_EQ(r.statuses, (std::vector<int>{kUploadMore, kUploadNextPart}));

    // A possible delimiter start at the end of a full buffer is held back, not returned.
    data = std::string(1020, 'b') + "\r\n--";
    // The data is 1020 bytes and the 4 of "\r\n--", which might begin the delimiter. The first
    // call returns 1020; the "x" then disproves the match, and the second call returns the 4 held
    // bytes and the "x", 5 in all.
    r = part_read_all(data + "x\r\n--5--\r\n", 1024, "\r\n--5");
    EXPECT_EQ(r.counts, (std::vector<std::size_t>{1020, 5}));
    EXPECT_EQ(r.statuses, (std::vector<int>{kUploadMore, kUploadComplete}));
    EXPECT_EQ(r.data, data + "x");
}

TEST(MultipartParser, PartReadStaysWithinItsBufferOnEndlessFalseStarts) {
    // Data made only of delimiter beginnings keeps a match under way at every byte.
    std::string data;
    // Each 11-byte piece matches eight of the delimiter's nine bytes, breaks off at CR, then
    // matches three more before the next piece breaks it again. That makes 220000 bytes, several
    // thousand calls with a 64-byte buffer and well below the cap in part_read_all.
    for (int i = 0; i < 20000; ++i) data += "\r\n--1234\r\n-";
    const std::string delimiter = "\r\n--12345";
    PartReadResult r = part_read_all(data + delimiter + "--\r\n", 64, delimiter);
    // Held-back bytes must reappear once each and in order, however many matches fail.
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(r.statuses.back(), kUploadComplete);
    for (std::size_t count : r.counts) ASSERT_LE(count, 64u);
}

// The delimiter has 5 bytes and the buffer 4, so a whole match could not fit. The call returns no
// data and an error, which also ends the loop after one round.
TEST(MultipartParser, PartReadRefusesABufferSmallerThanTheDelimiter) {
    PartReadResult r = part_read_all("abc\r\n--5\r\n", 4, "\r\n--5");
    EXPECT_EQ(r.counts, (std::vector<std::size_t>{0}));
    EXPECT_EQ(r.statuses, (std::vector<int>{kUploadError}));
    EXPECT_EQ(r.fault, FormFault::buffer_too_small);
}

// A line ends at LF, and one CR before it is dropped; other CRs stay, so "a\rb\r\r\n" gives
// "a\rb\r". The limit counts the line end: 1022 characters and LF pass, 1023 and LF do not.
TEST(MultipartParser, PartGetsLines) {
    struct Case {
        std::string body;
        std::int64_t length;
        int status;
        std::string line;
        // Looked at in the failing rows alone, as line is in the successful ones; the {} entries
        // are not compared.
        FormFault fault;
    } cases[] = {
        {"abc\r\nrest", -1, kUploadMore, "abc", {}},
        {"abc\nrest", -1, kUploadMore, "abc", {}},
        {"a\rb\r\r\n", -1, kUploadMore, "a\rb\r", {}},
        {"\r\n", -1, kUploadMore, "", {}},
        {std::string(1022, 'x') + "\n", -1, kUploadMore, std::string(1022, 'x'), {}},
        {std::string(1023, 'x') + "\n", -1, kUploadError, "", FormFault::line_too_long},
        {"abc", -1, kUploadError, "", FormFault::length_used_in_line},
        {"abc", 10, kUploadError, "", FormFault::body_ended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 20));
        std::istringstream in(c.body);
        // The two "abc" rows differ here: announced as 3 bytes the length is used up, announced as
        // 10 the stream ends first.
        BodyInput input(in, c.length < 0 ? static_cast<std::int64_t>(c.body.size()) : c.length);
        MultipartParser parser(input);
        std::string line;
        UploadStatus status = parser.part_gets(line, kUploadLineSize);
        EXPECT_EQ(status, c.status);
        if (status == kUploadMore) {
            EXPECT_EQ(line, c.line);
        } else {
            EXPECT_EQ(parser.last_fault(), c.fault);
        }
    }
}

}  // namespace
