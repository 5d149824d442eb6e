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

// A web request's connections are encrypted as the site's zenmar.txt says: its jobs take the
// site's mode for their protocol, its authorities and checks, and the port that the mode makes
// the default, whatever the request's own options hold. The command line's jobs keep theirs.
TEST(RunJobs, WebJobsConnectAsTheSiteSays) {
    using net::TlsMode;
    RunOptions asked;
    asked.tls = {TlsMode::off, "/tmp/theirs.pem", false};  // as though a request had set them
    asked.site.tls = {TlsMode::starttls, TlsMode::implicit, TlsMode::off, "/etc/site/ca.pem", true};
    struct Case {
        const char* title;
        bool cgi, news;
        std::string service;
        net::TlsSettings tls;
    };
    const net::TlsSettings site_smtp{TlsMode::starttls, "/etc/site/ca.pem", true};
    const net::TlsSettings site_pop3{TlsMode::implicit, "/etc/site/ca.pem", true};
    const net::TlsSettings site_nntp{TlsMode::off, "/etc/site/ca.pem", true};
    for (const bool cgi : {true, false}) {
        RunOptions o = asked;
        o.cgi = cgi;
        const SendJob mail = send_job(o);
        const ReaderJob reader = reader_job(o);
        o.news = true;
        const SendJob news = send_job(o);
        const auto expect = [cgi](const std::string& what, const std::string& service,
                                  const net::TlsSettings& tls, const std::string& want_service,
                                  const net::TlsSettings& want) {
            SCOPED_TRACE(what + (cgi ? " of a web request" : " of the command line"));
            EXPECT_EQ(service, want_service);
            EXPECT_EQ(tls.mode, want.mode);
            EXPECT_EQ(tls.ca_file, want.ca_file);
            EXPECT_EQ(tls.verify, want.verify);
        };
        if (cgi) {
            expect("mail", mail.service, mail.tls, "587", site_smtp);
            expect("reader", reader.service, reader.tls, "995", site_pop3);
            expect("news", news.service, news.tls, "nntp", site_nntp);
        } else {
            expect("mail", mail.service, mail.tls, "smtp", asked.tls);
            expect("reader", reader.service, reader.tls, "pop3", asked.tls);
            expect("relay", reader.relay.service, reader.relay.tls, "smtp", asked.tls);
            expect("news", news.service, news.tls, "nntp", asked.tls);
        }
    }
}

// A web send logs in to the mail server only when the site says SMTPLOGIN YES, with the
// request's mailbox login and never in the clear; a news post keeps AUTHINFO as it was. The
// command line's login is its -login:.
TEST(RunJobs, TheSiteSaysWhetherAWebSendLogsIn) {
    RunOptions o;
    o.user = "ann";
    o.password = "s3cr3t";
    o.login = "someone-else";  // as though a request had set it
    o.plain_auth = true;
    o.cgi = true;
    EXPECT_FALSE(send_job(o).login.given());
    o.site.smtp_login = true;
    const net::LoginSettings web = send_job(o).login;
    EXPECT_EQ(web.user, "ann");
    EXPECT_EQ(web.password, "s3cr3t");
    EXPECT_TRUE(web.needs_tls());
    o.news = true;
    EXPECT_FALSE(send_job(o).login.given());
    o.news = false;
    o.cgi = false;
    const net::LoginSettings console = send_job(o).login;
    EXPECT_EQ(console.user, "someone-else");
    EXPECT_FALSE(console.needs_tls());
}

}  // namespace
