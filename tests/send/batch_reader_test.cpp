// BatchReader: the items of a batch text, read without touching a file or a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "send/batch_reader.h"

namespace {

std::vector<BatchItem> read_all(const std::string& text, std::int32_t scan, FileItems file_items) {
    BatchReader reader(text, scan, file_items);
    std::vector<BatchItem> items;
    BatchItem item;
    while (reader.next(item)) items.push_back(item);
    return items;
}

// The files an item names are listed as written, whether or not they exist, and each item
// keeps its own; the fault of an item names the last "Message:" line read so far.
TEST(BatchReader, ItemsListTheirFilesAndTheLineOfTheirFault) {
    const std::string text =
        "From: joe@x\nTo: ann@x\nTo:\nTo: cy@x\nSubject: one\n"
        "File Item: /no/such/file\nContents:\nFile Item:   a b.txt\r\ntext\r\nMessage:\n"
        "To: ann@x\nContents:\nx\nMessage:\n"
        "From: ann@x\nSubject: three\nContents:\nFile Item: c.txt\n";
    const std::vector<BatchItem> items = read_all(text, 0, FileItems::attached);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].to, "ann@x,cy@x");
    EXPECT_EQ(items[0].files, (std::vector<std::string>{"/no/such/file", "a b.txt"}));
    EXPECT_EQ(items[0].text, "text\r\n");  // a CR before the line feed is not doubled
    EXPECT_EQ(batch_item_fault(items[0], 0), "");
    EXPECT_EQ(batch_item_fault(items[1], 0), "Missing from address, line: 14");
    EXPECT_EQ(items[2].files, std::vector<std::string>{"c.txt"});
    EXPECT_EQ(batch_item_fault(items[2], 0), "Missing to address, line: 14");

    // A refused "File Item:" wins over a missing field and lists nothing; an ignored one is
    // text.
    const std::vector<BatchItem> refused = read_all(text, 0, FileItems::refused);
    EXPECT_TRUE(refused[0].files.empty());
    EXPECT_EQ(batch_item_fault(refused[2], 0), "File Item refused in a web request, line: 18");
    const std::vector<BatchItem> ignored = read_all(text, 0, FileItems::ignored);
    EXPECT_EQ(ignored[0].text, "File Item:   a b.txt\r\ntext\r\n");
    EXPECT_TRUE(ignored[0].files.empty());
}

// A scan reads one item up to its end line, however many "Message:" lines the text holds; its
// text is the text part alone, without the header, the "File Item:" lines and the end line.
TEST(BatchReader, AScanIsOneItemWhoseTextIsItsTextPart) {
    BatchReader reader("From: a@x\nTo: b@x\nSubject: s\n\nMessage:\nFile Item: f\n.\nTo: c@x\n", 1,
                       FileItems::attached);
    BatchItem item;
    ASSERT_TRUE(reader.next(item));
    EXPECT_EQ(item.to, "b@x");
    EXPECT_EQ(item.files, std::vector<std::string>{"f"});
    EXPECT_EQ(item.text, "Message:\r\n");
    EXPECT_EQ(reader.lines_read(), 7);
    EXPECT_EQ(batch_item_fault(item, 1), "");
    EXPECT_FALSE(reader.next(item));
}

// Folded header lines continue their field (a list element may be folded inside its quoted
// name); a text line longer than a batch line stays one line.
TEST(BatchReader, AScanUnfoldsHeaderFieldsAndKeepsLongLinesWhole) {
    const std::string long_line(2500, 'w');
    const std::string text = "From: a@x\r\nTo: b@x,\r\n \"Doe,\r\n John\" <jd@x>\r\nTo:\r\n c@x\r\n"
                             "Subject: one\r\n\ttwo\r\n\r\n" + long_line + "\r\nend\r\n";
    BatchReader reader(text, 1, FileItems::attached);
    BatchItem item;
    ASSERT_TRUE(reader.next(item));
    EXPECT_EQ(item.to, "b@x, \"Doe, John\" <jd@x>, c@x");
    EXPECT_EQ(item.subject, "one\ttwo");
    EXPECT_EQ(item.text, long_line + "\r\nend\r\n");
}

}  // namespace
