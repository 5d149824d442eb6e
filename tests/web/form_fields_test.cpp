// The form field readers: URL-encoded bodies as a table, and the entries of an uploaded form
// applied to the settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "web/run_options.h"
#include "core/verbose.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "web/body_input.h"
#include "web/form_field_list.h"
#include "web/form_fields.h"

namespace {

using Outcome = std::map<std::string, std::string>;

std::string text(const std::string& value) { return value; }

// Every setting a form can change; `changed` names those that differ from the defaults.
Outcome outcome_of(const RunOptions& s) {
    // `verbose` is a global and not a member of the settings, so the result depends on its value
    // at the moment of the call.
    return {{"to", text(s.to)},     {"cc", text(s.cc)},           {"subject", text(s.subject)},
            {"host", text(s.host)}, {"user", text(s.user)},       {"pass", text(s.password)},
            {"msg", text(s.text)},   {"html", std::to_string(s.html)}, {"verbose", std::to_string(verbose)}};
}

void expect_outcome(const Outcome& got, const Outcome& changed) {
    int saved = verbose;
    // The defaults are built with the flag cleared, since outcome_of reads the global. Otherwise a
    // form that switched it on would put "1" into `want` too, and a case that does not list the
    // change would still pass. `got` was computed before this call and is not affected.
    verbose = 0;
    Outcome want = outcome_of(RunOptions{});
    verbose = saved;
    for (const auto& [field, value] : changed) want[field] = value;
    EXPECT_EQ(got, want);
}

TEST(FormFields, UrlEncodedBodies) {
    struct Case {
        std::string body;
        // Counts raw bytes before decoding. "zenmar_to=" takes ten, so 11 leaves the value "a",
        // and 12 stops after the percent sign of "a%41", which then stays as it is.
        long length;  // the body's own size when negative
        Outcome want;
    } cases[] = {
        {"zenmar_to=a&zenmar_to=b", -1, {{"to", "b"}}},
        {"zenmar_data=x&zenmar_data=y", -1, {{"msg", "x\ny\n"}}},
        {"a=1&b=2", -1, {{"msg", "a=1\nb=2"}}},
        {"zenmar_data=x&a=1", -1, {{"msg", "x\na=1"}}},
        {"a=1&zenmar_data=x", -1, {{"msg", "a=1\nx\n"}}},
        {"zenmar_subject=Hello+World%21&zenmar_cc=c%40example.com%2Cd%40example.com", -1,
         {{"cc", "c@example.com,d@example.com"}, {"subject", "Hello World!"}}},
        {"zenmar_user=ann&zenmar_pass=p%26w%3Dx&zenmar_host=mail.example.com", -1,
         {{"host", "mail.example.com"}, {"user", "ann"}, {"pass", "p&w=x"}}},
        {"zenmar_html=on&zenmar_verbose=on", -1, {{"html", "1"}, {"verbose", "1"}}},
        {"zenmar_html", -1, {{"html", "1"}}},
        {"zenmar_to", -1, {}},
        {"x%3Dy=z", -1, {{"msg", "x=y=z"}}},
        {"zenmar%5Fto=a", -1, {{"to", "a"}}},          // names compare after decoding
        {"Zenmar_To=a", -1, {{"msg", "Zenmar_To=a"}}},  // and exactly
        {"a=%zz&b=%4g&c=50%", -1, {{"msg", "a=%zz\nb=%4g\nc=50%"}}},
        {"a=%0a", -1, {{"msg", "a=\n"}}},
        {"a=1&&b=2&", -1, {{"msg", "a=1\n\nb=2\n"}}},
        {"=v&zenmar_to=t", -1, {{"to", "t"}, {"msg", "=v\n"}}},
        {"zenmar_to=abc&zenmar_cc=d", 11, {{"to", "a"}}},  // the announced length ends the body
        {"zenmar_to=a%41", 12, {{"to", "a%"}}},             // even inside an escape
        {"zenmar_to=abc", 100, {{"to", "abc"}}},            // and so does the end of the input
        {"zenmar_to=abc", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " / " + std::to_string(c.length));
        // The flag outlives a case: after the body with zenmar_verbose=on, the next one would
        // start with 1 and report a change it did not make.
        verbose = 0;
        RunOptions settings;
        std::istringstream in(c.body);
        BodyInput body(in, c.length < 0 ? static_cast<long>(c.body.size()) : c.length);
        read_url_encoded_form(settings, body);
        expect_outcome(outcome_of(settings), c.want);
    }
    verbose = 0;
}

TEST(FormFields, UploadEntriesApplied) {
    testing_support::TempDir dir;
    dir.write("saved.txt", "x");
    RunOptions settings;
    // Both earlier values must be replaced, not extended. Unlike the URL-encoded reader, this path
    // adds no line end after zenmar_data.
    settings.text = "from the query";
    settings.subject = "old";
    verbose = 0;

    FormFieldList fields;
    // Values are taken as they stand, so "secret%41" is not decoded. Names match in any letter
    // case, the later subject wins, and zenmar_verbose switches the flag on even with an empty
    // value. "other=1" does not reach the message text, as it would in a URL-encoded body.
    for (const std::string& entry : std::vector<std::string>{"zenmar_subject=first", "zenmar_to=ann@example.com", "zenmar_cc=bob@example.com",
          "zenmar_host=mail.example.com", "zenmar_user=ann", "zenmar_pass=secret%41",
          "zenmar_data=line 1\nline 2", "zenmar_subject=second", "ZENMAR_HTML=on",
          "zenmar_verbose=", "other=1", "zenmar_filename=" + dir.file("saved.txt")})
        ASSERT_EQ(fields.add(entry), 1);
    apply_form_fields(settings, fields);

    expect_outcome(outcome_of(settings),
                   {{"to", "ann@example.com"},
                    {"cc", "bob@example.com"},
                    {"subject", "second"},
                    {"host", "mail.example.com"},
                    {"user", "ann"},
                    {"pass", "secret%41"},
                    {"msg", "line 1\nline 2"},
                    {"html", "1"},
                    {"verbose", "1"}});
    EXPECT_EQ(settings.uploads, std::vector<std::string>{dir.file("saved.txt")});
    EXPECT_TRUE(settings.attachments.empty());
    // Needed before the second half: outcome_of would otherwise report the flag set above as a
    // change to `untouched`.
    verbose = 0;

    // Without those entries nothing changes; a saved file that is gone is not attached.
    RunOptions untouched;
    untouched.text = "kept";
    FormFieldList others;
    others.add("zenmar_filename=" + dir.file("missing.txt"));
    // An entry without a name, whose value looks like a field name; it must not be taken for a
    // recipient.
    others.add("=zenmar_to");
    apply_form_fields(untouched, others);
    expect_outcome(outcome_of(untouched), {{"msg", "kept"}});
    EXPECT_TRUE(untouched.uploads.empty());
}

// An entry splits at its first equals sign, so "NAME=second=with equals" keeps the second one in
// its value. Lookup ignores letter case, needs the whole name and returns the latest match. "bare"
// is found with an empty value, whereas the nameless entry cannot be found at all.
TEST(FormFields, FieldListLookup) {
    FormFieldList fields;
    EXPECT_FALSE(fields.find("a"));
    fields.add("name=first");
    fields.add("NAME=second=with equals");
    fields.add("=no name");
    fields.add("bare");
    EXPECT_EQ(fields.find("Name").value_or("<none>"), "second=with equals");
    EXPECT_EQ(fields.find("bare").value_or("<none>"), "");
    EXPECT_FALSE(fields.find(""));
    EXPECT_FALSE(fields.find("nam"));
    EXPECT_FALSE(fields.find("name="));
}

// The announced body length is taken in full, beyond what 32 bits hold (an upload of several
// gigabytes), never cut to a smaller or a saturated figure.
TEST(FormFields, AnnouncedLengthBeyondThirtyTwoBits) {
    // Leading blanks are skipped and reading stops at the first character that is no digit;
    // without digits the length is 0. 4294967297 is 2^32 + 1, which would shrink to 1 if cut to 32
    // bits.
    const struct {
        std::optional<std::string> variable;
        std::int64_t length;
    } cases[] = {
        {std::nullopt, 0}, {"", 0},   {"x12", 0},           {" 42", 42},
        {"17 bytes", 17},  {"-5", -5}, {"5000000000", 5000000000}, {"4294967297", 4294967297},
    };
    for (const auto& c : cases) {
        testing_support::ScopedEnvironment env{{{"CONTENT_LENGTH", c.variable}}};
        EXPECT_EQ(announced_content_length(), c.length) << c.variable.value_or("(unset)");
    }
    std::istringstream in("abc");
    BodyInput body(in, 4294967297);
    EXPECT_EQ(body.announced(), 4294967297);
    EXPECT_EQ(body.get(), 'a');
    // One byte has been read. With the length cut to 1 the body would already count as used up
    // here.
    EXPECT_FALSE(body.exhausted());
}

}  // namespace
