// MailSender: one message through an SMTP or NNTP session (envelope or POST, data, final
// reply, QUIT), messages that are refused before anything is sent, and a refused connection.
#include <gtest/gtest.h>

#include <string>

#include "net/tcp_connection.h"
#include "send/mail_sender.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

// The sender introduces itself with the name of the machine it runs on, so the expected line is
// built at run time.
const std::string kHelo = "HELO " + net::TcpConnection::local_host_name() + "\r\n";

TEST(MailSender, SmtpMessageGoesThroughTheEnvelopeAndIsQuit) {
    // The greeting and the reply after the data are send() steps because no command line comes
    // before them; an answer() step replies to a command. The last one belongs to the QUIT that
    // close() sends.
    ScriptedServer server({send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 ok\r\n"),
                           answer("250 ok\r\n"), answer("354 go ahead\r\n"), read_data(),
                           send("250 queued\r\n"), answer("221 bye\r\n")});
    MailSender sender(MailSender::Protocol::smtp);
    sender.options.use_mime = false;
    sender.options.map_8bit = false;
    ASSERT_EQ(sender.connect("127.0.0.1", server.port_text()), 1);
    EXPECT_EQ(sender.send("me@here", "a@x", "", "", "hi", false), 1);
    // Counts the two characters of "hi" alone, without the header, the added line end or the
    // closing dot.
    EXPECT_EQ(sender.bytes_sent, 2);
    // Has to be read before close(), whose QUIT brings a further reply.
    EXPECT_EQ(sender.last_reply().last_line(), "250 queued\r\n");
    sender.close();
    EXPECT_TRUE(server.wait()) << server.failure();

    const std::string got = server.received();
    const std::string envelope = kHelo + "MAIL FROM: <me@here>\r\nRCPT TO: <a@x>\r\nDATA\r\n";
    ASSERT_EQ(got.substr(0, envelope.size()), envelope);
    // The subject is empty, and no Subject line stands between From and X-Mailer.
    EXPECT_NE(got.find("To: a@x\r\nFrom: me@here\r\nX-Mailer: ZENMAR\r\n", envelope.size()),
              std::string::npos);
    EXPECT_TRUE(got.ends_with("\r\nhi\r\n.\r\nQUIT\r\n")) << got;
}

TEST(MailSender, AuthenticatedNewsPostCarriesTheArticle) {
    // The 480 reply to the first POST starts the login. After 281 the sender has to repeat POST by
    // itself, within the one send() call.
    ScriptedServer server({send("200 news ready\r\n"), answer("480 authentication required\r\n"),
                           answer("381 password please\r\n"), answer("281 welcome\r\n"),
                           answer("340 send article\r\n"), read_data(),
                           send("240 article posted\r\n")});
    MailSender sender(MailSender::Protocol::nntp);
    ASSERT_EQ(sender.connect("127.0.0.1", server.port_text()), 1);
    // Setting the credentials sends nothing: in the dialogue below, the first POST still comes
    // ahead of AUTHINFO.
    sender.set_credentials("joe", "s3cret");
    EXPECT_EQ(sender.send("me@here", "alt.test,alt.misc", "", "s", "body", false), 1);
    EXPECT_EQ(sender.last_reply().last_line(), "240 article posted\r\n");
    // Ends the session without a QUIT, for which the script has no answer.
    sender.drop_connection();
    EXPECT_TRUE(server.wait()) << server.failure();

    const std::string got = server.received();
    const std::string dialogue = "POST\r\nAUTHINFO USER joe\r\nAUTHINFO PASS s3cret\r\nPOST\r\n";
    ASSERT_EQ(got.substr(0, dialogue.size()), dialogue);
    // The article must begin exactly where the dialogue ends, so no further command can slip in
    // between.
    EXPECT_EQ(got.find("Newsgroups: alt.test,alt.misc\r\nFrom: me@here\r\n"),
              dialogue.size());
    EXPECT_EQ(got.find("X-no-archive"), std::string::npos);
}

TEST(MailSender, MissingSenderOrRecipientsSendsNothing) {
    for (MailSender::Protocol protocol : {MailSender::Protocol::smtp, MailSender::Protocol::nntp}) {
        const bool news = protocol == MailSender::Protocol::nntp;
        // An SMTP connect() includes the HELO exchange, while a news connect() just reads the
        // greeting. The scripts end there, as neither send() may add a command.
        ScriptedServer server(news ? Script{send("200 news\r\n")}
                                   : Script{send("220 ready\r\n"), answer("250 hello\r\n")});
        MailSender sender(protocol);
        ASSERT_EQ(sender.connect("127.0.0.1", server.port_text()), 1);
        EXPECT_EQ(sender.send("", "a@x", "", "s", "t", false), -1);
        EXPECT_EQ(sender.send("me@here", "", "", "s", "t", false), -1);
        EXPECT_TRUE(server.wait()) << server.failure();
        // What arrived is the work of connect() alone: the HELO line for SMTP and nothing for
        // news.
        EXPECT_EQ(server.received(), news ? "" : kHelo);
    }
}

// An SMTP sender gives the server 3 minutes for each block of data and 600 one-second waits
// for the reply to the end of the data, unless the run set its own; a news sender keeps the
// limits it is given.
TEST(MailSender, SmtpTakesItsOwnLimitsWhereTheRunSetNone) {
    struct Case {
        const char* name;
        MailSender::Protocol protocol;
        net::TimeLimits given;
        std::int64_t send_ms;
        std::int32_t end_of_data_waits;
    };
    net::TimeLimits named_send;  // -timeout:60, the default's value named on purpose
    // send_ms keeps its default of 60000, so the flag alone tells a chosen 60 seconds from an
    // untouched default. With it SMTP stays at 60000; without it the limit becomes 180000.
    named_send.send_named = true;
    net::TimeLimits other_send;
    // A value other than the default counts as chosen even without the flag, so 300 is kept.
    other_send.send_ms = 300;
    net::TimeLimits named_waits;
    // Setting the reply waits turns off the 600 waits after the data, leaving 0. The send limit is
    // decided separately and still rises to 180000.
    named_waits.reply_waits = 9;
    const Case cases[] = {
        {"defaults", MailSender::Protocol::smtp, {}, 180000, 600},
        {"a send limit named", MailSender::Protocol::smtp, named_send, 60000, 600},
        {"a send limit of its own", MailSender::Protocol::smtp, other_send, 300, 600},
        {"reply waits", MailSender::Protocol::smtp, named_waits, 180000, 0},
        {"news", MailSender::Protocol::nntp, {}, 60000, 0},
    };
    for (const Case& c : cases) {
        MailSender sender(c.protocol);
        sender.set_time_limits(c.given);
        EXPECT_EQ(sender.time_limits().send_ms, c.send_ms) << c.name;
        EXPECT_EQ(sender.time_limits().end_of_data_waits, c.end_of_data_waits) << c.name;
    }
    // The constructor applies the SMTP limit too, so a sender that never gets set_time_limits()
    // has it as well.
    EXPECT_EQ(MailSender(MailSender::Protocol::smtp).time_limits().send_ms, 180000);
}

TEST(MailSender, RefusedConnectionIsANegatedSocketError) {
    MailSender sender(MailSender::Protocol::smtp);
    // A failed connect() gives the socket error with its sign turned, so a caller can tell it from
    // the 1 of success.
    EXPECT_EQ(sender.connect("127.0.0.1", std::to_string(unused_port())), -10061);
    // Sender and recipient are both given, so the -1 comes from the lack of a connection.
    EXPECT_EQ(sender.send("me@here", "a@x", "", "s", "t", false), -1);
}

}  // namespace
