// The jobs taken from what a run was asked: a web request's jobs name no file of the server
// (the text and recipients come in its body, its only attachments are its uploads), while the
// command line's jobs keep every file it named.
#include "web/run_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

RunOptions asked_with_files(bool cgi) {
    RunOptions o;
    o.cgi = cgi;
    o.remove = true;
    o.file = "/srv/report.txt";  // -file:, or the file a web request names with -get
    o.recipient_file = "/srv/names.txt";
    o.attachments = {"/etc/passwd"};
    o.uploads = {"/tmp/zmupAbc123/plan.txt"};
    return o;
}

TEST(RunJobs, WebJobsNameNoServerFile) {
    const RunOptions web = asked_with_files(true);
    const SendJob send = send_job(web);
    EXPECT_EQ(send.data_file, "");
    EXPECT_EQ(send.recipient_file, "");
    // -rm deletes the attachments after sending: they are the request's uploads alone.
    EXPECT_EQ(send.attachments, web.uploads);
    EXPECT_TRUE(send.writing.remove_attachments);
    EXPECT_EQ(send.file_items, FileItems::refused);
    EXPECT_EQ(reader_job(web).save_file, "");
}

TEST(RunJobs, CommandLineJobsKeepTheFilesNamed) {
    const RunOptions console = asked_with_files(false);
    const SendJob send = send_job(console);
    EXPECT_EQ(send.data_file, console.file);
    EXPECT_EQ(send.recipient_file, console.recipient_file);
    EXPECT_EQ(send.attachments, console.attachments);
    EXPECT_EQ(send.file_items, FileItems::attached);
    EXPECT_EQ(reader_job(console).save_file, console.file);
}

}  // namespace
