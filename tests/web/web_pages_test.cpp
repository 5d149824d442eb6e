// -get's header lines and file delivery: the type table of the file names, the directory of the
// request's host and user, and the refusal of every name that could lead out of it.
#include "web/web_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/run_program.h"
#include "reader/data_directory.h"
#include "web/web_extraction.h"
#include "web_fixture.h"

using web_testing::CapturedOutput;

namespace {

std::string str(const std::string& v) { return v; }

struct TypeCase {
    std::string name;
    std::string disposition;
    std::string type;
};

// Every file is delivered to be saved, whatever its type.
TEST(FileHeaders, TypeFollowsTheEndingOfTheNameAndTheFileIsAnAttachment) {
    const std::vector<TypeCase> cases = {
        {"page.html", "attachment; filename=\"page.html\"", "text/html"},
        {"page.htm", "attachment; filename=\"page.htm\"", "text/html"},
        {"a.b.htmx", "attachment; filename=\"a.b.htmx\"", "text/html"},
        {"notes.txt", "attachment; filename=\"notes.txt\"", "text/plain"},
        {"i.gif", "attachment; filename=\"i.gif\"", "image/gif"},
        {"i.jpg", "attachment; filename=\"i.jpg\"", "image/jpeg"},
        {"i.png", "attachment; filename=\"i.png\"", "image/png"},
        {"a.zip", "attachment; filename=\"a.zip\"", "application/x-zip-compressed"},
        {"I.JPG", "attachment; filename=\"I.JPG\"", "application/octet-stream"},
        {"a.txt.exe", "attachment; filename=\"a.txt.exe\"", "application/octet-stream"},
        {"a.txtx", "attachment; filename=\"a.txtx\"", "application/octet-stream"},
        {"README", "attachment; filename=\"README\"", "application/octet-stream"},
        {"", "attachment; filename=\"\"", "application/octet-stream"},
        {"a\"b\r\n.htm", "attachment; filename=\"ab.htm\"", "text/html"},
    };
    for (const auto& c : cases) {
        RunOptions s;
        CapturedOutput out;
        set_file_delivery(s, c.name);
        EXPECT_EQ(out.text(), "") << c.name;
        EXPECT_EQ(str(s.content_disposition), c.disposition) << c.name;
        EXPECT_EQ(str(s.content_type), c.type) << c.name;
    }
}

// The notes of the intake open a page, never a delivered file.
TEST(HeaderBlockEnd, NotesFollowTheEmptyLineInPagesOnly) {
    RunOptions page;
    page.page_notes = "NOT MATCHED: -x\n";
    CapturedOutput page_out;
    end_header_block(page);
    EXPECT_EQ(page_out.text(), "\nNOT MATCHED: -x\n");

    RunOptions file = page;
    set_file_delivery(file, "a.htm");
    CapturedOutput file_out;
    end_header_block(file);
    EXPECT_EQ(file_out.text(), "\n");
}

class FileDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        set_data_directory(data.path());
        data.write("outside.txt", "not yours");
        std::filesystem::create_directories(directory_of("mail.example", "ann") + "/sub");
    }
    void TearDown() override { set_data_directory(platform::default_data_directory()); }
    static std::string directory_of(const std::string& host, const std::string& user) {
        return web_extraction_directory(host, user);
    }
    void put(const std::string& name, const std::string& content) {
        testing_support::write_file(directory_of("mail.example", "ann") + "/" + name, content);
    }
    // deliver_file for host/user/file: its result and what it wrote.
    std::pair<int, std::string> deliver(const std::string& user, const std::string& file,
                                        const std::string& host = "mail.example") {
        RunOptions s;
        s.host = host;
        s.user = user;
        s.file = file;
        s.get = true;
        CapturedOutput out;
        int result = deliver_file(s);
        return {result, out.text()};
    }
    testing_support::TempDir data;
};

TEST_F(FileDelivery, WritesTheFileBytesUnchanged) {
    std::string bytes;
    for (int i = 0; i < 2048; ++i) bytes += static_cast<char>(i * 7 % 256);  // 0 bytes, CR, LF included
    put("two.bin", bytes);
    put("empty.txt", "");
    put("odd.gif", bytes.substr(0, 1500));
    EXPECT_EQ(deliver("ann", "two.bin"), std::make_pair(0, bytes));
    EXPECT_EQ(deliver("ann", "empty.txt"), std::make_pair(0, std::string()));
    EXPECT_EQ(deliver("ann", "odd.gif"), std::make_pair(0, bytes.substr(0, 1500)));
    EXPECT_EQ(deliver("ann", "missing.txt"), std::make_pair(0, std::string()));
    EXPECT_EQ(deliver("ann", "sub"), std::make_pair(0, std::string()));  // a directory
    // Host names know no letter case; the same host is the same directory.
    EXPECT_EQ(deliver("ann", "odd.gif", "Mail.EXAMPLE"), std::make_pair(0, bytes.substr(0, 1500)));
}

// The file of one mailbox goes to no other: not to another user at the same host, not to the
// same user at another host, and the console reader's ~USER directory is not served.
TEST_F(FileDelivery, ServesOnlyTheDirectoryOfTheRequestsHostAndUser) {
    put("two.bin", "ann's");
    data.write("zenmar.tmp/~ann/plain.txt", "console");
    EXPECT_EQ(deliver("ann", "two.bin"), std::make_pair(0, std::string("ann's")));
    EXPECT_EQ(deliver("bob", "two.bin"), std::make_pair(0, std::string()));
    EXPECT_EQ(deliver("Ann", "two.bin"), std::make_pair(0, std::string()));
    EXPECT_EQ(deliver("ann", "two.bin", "localhost"), std::make_pair(0, std::string()));
    EXPECT_EQ(deliver("ann", "plain.txt"), std::make_pair(0, std::string()));
}

// A tree that others may change is not this site's: nothing is served from it.
TEST_F(FileDelivery, ServesNothingFromATreeOthersCanChange) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree is opened to others with POSIX file modes; Windows keeps who may "
                    "write in an access list";
#endif
    put("two.bin", "ann's");
    std::filesystem::permissions(data.file("zenmar.tmp"), std::filesystem::perms(0777));
    EXPECT_EQ(deliver("ann", "two.bin"), std::make_pair(0, std::string()));
    std::filesystem::permissions(data.file("zenmar.tmp"), std::filesystem::perms(0700));
    EXPECT_EQ(deliver("ann", "two.bin"), std::make_pair(0, std::string("ann's")));
}

TEST_F(FileDelivery, NeverLeavesTheUsersDirectory) {
    put("two.bin", "x");
    const std::string refused = "Attempted path indirection\n";
    const std::vector<std::string> names = {
        "../../outside.txt", "..", "sub/../two.bin", "sub\\x", "/etc/passwd",
        std::string("two.bin\0x", 9),
    };
    for (const std::string& file : names) EXPECT_EQ(deliver("ann", file), std::make_pair(1, refused)) << file;
    // A user name never becomes a piece of the path: whatever it holds, its directory is one
    // of its own, where nothing was extracted.
    const std::vector<std::string> users = {"ann/../..", "x/../../..", "a\\b", "..", std::string("ann\0x", 5)};
    for (const std::string& user : users) {
        EXPECT_EQ(deliver(user, "outside.txt"), std::make_pair(0, std::string())) << user;
        EXPECT_EQ(deliver(user, "two.bin"), std::make_pair(0, std::string())) << user;
    }
}

}  // namespace
