// Attachments whose names this system cannot store as they are: each one still becomes a file of
// the extraction directory, under the name its Attachment: line gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/verbose.h"
#include "mailbox_run_fixture.h"
#include "platform/paths.h"
#include "reader/data_directory.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "web/mailbox_face.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mailbox_testing;

struct StoredName {
    const char* announced;
    const char* stored;  // on this system
};

// Names a mail may announce, and what the reader stores each under. Windows refuses some
// characters in file names, reads a ':' as the start of a stream name, drops dots and blanks at
// the end and takes device names (with any extension) for the device.
const StoredName kNames[] = {
#ifdef _WIN32
    {"a<b>&c.doc", "a_b_&c.doc"}, {"notes:v2.txt", "notes_v2.txt"}, {"why?|*.txt", "why___.txt"},
    {"CON", "_CON"},              {"nul.txt", "_nul.txt"},          {"Com1 .log", "_Com1 .log"},
    {"end. .", "end"},            {"console.txt", "console.txt"},   {"lpt0.txt", "lpt0.txt"},
#else
    {"a<b>&c.doc", "a<b>&c.doc"}, {"notes:v2.txt", "notes:v2.txt"}, {"why?|*.txt", "why?|*.txt"},
    {"CON", "CON"},               {"nul.txt", "nul.txt"},           {"Com1 .log", "Com1 .log"},
    {"end. .", "end. ."},         {"console.txt", "console.txt"},   {"lpt0.txt", "lpt0.txt"},
#endif
};

// One message carrying an attachment ("Report body\n") of every name of kNames.
std::string message_with_every_name() {
    std::string message =
        "From: Bob <bob@example.com>\n"
        "To: Ann <ann@example.com>\n"
        "Subject: Names\n"
        "Content-Type: multipart/mixed; boundary=\"XYZ\"\n"
        "\n"
        "--XYZ\n"
        "Content-Type: text/plain\n"
        "\n"
        "Files.\n";
    for (const StoredName& name : kNames)
        message += std::string("--XYZ\nContent-Type: application/octet-stream; name=\"") +
                   name.announced + "\"\nContent-Transfer-Encoding: base64\n\nUmVwb3J0IGJvZHkK\n";
    return message + "--XYZ--\n";
}

TEST(StoredAttachmentNames, EveryAttachmentBecomesAFileUnderTheNameItIsListedBy) {
    TempDir dir;
    const ScopedEnvironment home{{{"HOME", dir.path()}, {"XDG_RUNTIME_DIR", std::nullopt}}};
    set_data_directory(dir.path());
    Script script = session_start(1);
    add_retrieval(script, 1, message_with_every_name());
    script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    RunOptions settings;
    settings.host = "127.0.0.1";
    settings.pop3_service = std::to_string(server.port());
    settings.user = "ann";
    settings.password = "secret";
    settings.extract = true;
    settings.first_message = settings.last_message = 1;
    verbose = 0;
    CapturedOutput captured;
    const int code = run_mailbox_face(settings, RunPacing{nullptr, 299});
    const std::string out = captured.text();
    set_data_directory(platform::default_data_directory());

    EXPECT_EQ(code, 0) << out;
    ASSERT_TRUE(server.wait()) << server.failure();
    std::set<std::string> expected;
    for (const StoredName& name : kNames) {
        expected.insert(name.stored);
        EXPECT_NE(out.find(std::string("Attachment: ") + name.stored + "\n"), std::string::npos)
            << name.announced << " in\n" << out;
    }
#ifdef _WIN32
    const fs::path directory = fs::path(dir.path()) / "zenmar.tmp" / "~ann";
#else
    const fs::path directory = fs::path(dir.path()) / ".zenmar.tmp" / "~ann";
#endif
    std::set<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::u8string name = entry.path().filename().u8string();
        found.insert(std::string(name.begin(), name.end()));
        EXPECT_EQ(read_file(entry.path().string()), "Report body\n") << entry.path();
    }
    EXPECT_EQ(found, expected);
}

}  // namespace
