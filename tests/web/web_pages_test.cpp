// -get's header lines and file delivery: the type table of the file names and the refusal of
// every name that could lead out of the user's extraction directory.
#include "web/web_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "reader/data_directory.h"
#include "web_fixture.h"

using web_testing::CapturedOutput;

namespace {

std::string str(const std::string& v) { return v; }

struct TypeCase {
    std::string name;
    std::string disposition;
    std::string type;
};

TEST(FileHeaders, TypeAndDispositionFollowTheEndingOfTheName) {
    const std::vector<TypeCase> cases = {
        {"page.html", "inline; filename=\"page.html\"", "text/html"},
        {"page.htm", "inline; filename=\"page.htm\"", "text/html"},
        {"a.b.htmx", "inline; filename=\"a.b.htmx\"", "text/html"},
        {"notes.txt", "inline; filename=\"notes.txt\"", "text/plain"},
        {"i.gif", "inline; filename=\"i.gif\"", "image/gif"},
        {"i.jpg", "inline; filename=\"i.jpg\"", "image/jpeg"},
        {"i.png", "inline; filename=\"i.png\"", "image/png"},
        {"a.zip", "inline; filename=\"a.zip\"", "application/x-zip-compressed"},
        {"I.JPG", "filename=\"I.JPG\"", "application/octet-stream"},
        {"a.txt.exe", "filename=\"a.txt.exe\"", "application/octet-stream"},
        {"a.txtx", "filename=\"a.txtx\"", "application/octet-stream"},
        {"README", "filename=\"README\"", "application/octet-stream"},
        {"", "filename=\"\"", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        RunOptions s;
        CapturedOutput out;
        write_file_headers(s, c.name.c_str());
        EXPECT_EQ(out.text(), "Content-Disposition: " + c.disposition + "\n") << c.name;
        EXPECT_EQ(str(s.content_type), c.type) << c.name;
    }
}

class FileDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        set_data_directory(data.path());
        data.write("outside.txt", "not yours");
        std::filesystem::create_directories(data.path() + "/zenmar.tmp/~ann/sub");
    }
    void TearDown() override { set_data_directory("/tmp"); }
    void put(const std::string& name, const std::string& content) {
        data.write("zenmar.tmp/~ann/" + name, content);
    }
    // deliver_file for user/file: its result and what it wrote.
    std::pair<int, std::string> deliver(const std::string& user, const std::string& file) {
        RunOptions s;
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
    EXPECT_EQ(deliver("bob", "two.bin"), std::make_pair(0, std::string()));
}

TEST_F(FileDelivery, NeverLeavesTheUsersDirectory) {
    put("two.bin", "x");
    const std::string refused = "Attempted path indirection\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ann", "../../outside.txt"},
        {"ann", ".."},
        {"ann", "sub/../two.bin"},
        {"ann", "sub\\x"},
        {"ann", "/etc/passwd"},
        {"ann", std::string("two.bin\0x", 9)},
        {"ann/../..", "outside.txt"},
        {"x/../../..", "outside.txt"},
        {"a\\b", "two.bin"},
        {std::string("ann\0x", 5), "two.bin"},
    };
    for (const auto& [user, file] : cases) EXPECT_EQ(deliver(user, file), std::make_pair(1, refused)) << user << " " << file;
    // "~.." is a plain directory name: no way up.
    EXPECT_EQ(deliver("..", "outside.txt"), std::make_pair(0, std::string()));
}

}  // namespace
