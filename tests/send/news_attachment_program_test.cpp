// An attachment named before -news goes with the news article, as one named after it does.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

// The announced body length must be the length of the body that follows it, up to the end of
// the data. Results: the received bytes with the length masked (the boundary, made of the clock,
// may differ in length from one run to the next).
std::string checked_length(const std::string& received) {
    static const std::regex length("\r\nContent-Length: ([0-9]+)\r\n\r\n");
    std::smatch found;
    if (!std::regex_search(received, found, length)) return received;
    const std::size_t body = static_cast<std::size_t>(found.position(0) + found.length(0));
    const std::size_t end = received.find("\r\n.\r\n", body);
    EXPECT_NE(end, std::string::npos) << received;
    EXPECT_EQ(std::to_string(end - body), found[1].str()) << received;
    return std::regex_replace(received, length, "\r\nContent-Length: <length>\r\n\r\n");
}

// What the server received with the Date value, the Message-ID, the boundary and the body
// length masked.
std::string masked(const std::string& received) {
    static const std::regex date("\r\nDate: [^\r]*\r\nMessage-ID: <[0-9]+\\.[0-9a-f]{32}@b\\.c>\r\n");
    static const std::regex boundary("NEXT_PART_[0-9]+_[0-9]+");
    return std::regex_replace(
        std::regex_replace(checked_length(received), date, "\r\nDate: <date>\r\nMessage-ID: <id>\r\n"), boundary,
        "<boundary>");
}

TEST(NewsAttachment, TheOrderOfTheOptionsDoesNotMatter) {
    TempDir dir;
    dir.write("notes.txt", "first line\n.second\n");
    const std::string attach = "-a:" + dir.file("notes.txt");
    std::vector<std::string> articles;
    for (bool attachment_first : {true, false}) {
        SCOPED_TRACE(attachment_first ? "-a: before -news" : "-a: after -news");
        ScriptedServer server({send("200 news ready\r\n"), answer("340 send article\r\n"),
                               read_data(), send("240 posted\r\n"), answer("205 bye\r\n")});
        std::vector<std::string> args{"-host:127.0.0.1", "-port:" + server.port_text(),
                                      "-from:a@b.c", "-to:alt.test", "-s:Notes", "-msg:See."};
        args.insert(args.begin(), attachment_first ? attach : "-news");
        args.push_back(attachment_first ? "-news" : attach);
        const ProgramResult r = run_zenmar(args);
        ASSERT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find(" (with 1 attachments) to 'alt.test' "), std::string::npos) << r.out;
        articles.push_back(masked(server.received()));
    }
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0], articles[1]);
    EXPECT_EQ(articles[0].rfind("POST\r\nNewsgroups: alt.test\r\n", 0), 0u) << articles[0];
    EXPECT_NE(articles[0].find("Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n"
                               "first line=0A=\r\n=2Esecond=0A=\r\n\r\n--<boundary>--"),
              std::string::npos)
        << articles[0];
}

}  // namespace
