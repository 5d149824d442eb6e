// The words of a failed connection or of a reply that ended a dialogue, for each way it can end.
#include <gtest/gtest.h>

#include <string>

#include "net/failure_words.h"

namespace {

// Builds a reply as it stands when a dialogue ends. answers names what was being answered and is
// empty for the greeting; error takes the negative socket codes.
net::Reply reply(net::Reply::Status status, std::string answers, std::string line = "",
                 int error = 0, int waits = 0) {
    net::Reply r;
    r.status = status;
    r.answers = std::move(answers);
    // An empty line is not stored, so lines stays empty in the cases where the server sent
    // nothing.
    if (!line.empty()) r.lines.push_back(std::move(line));
    r.error = error;
    r.waits = waits;
    return r;
}

TEST(FailureWords, EveryWayAReplyEnds) {
    using Status = net::Reply::Status;
    net::TimeLimits limits;
    // 1500 ms is not a whole number of seconds, so the words give it in ms; the 30000 of the
    // connect test below appears as 30 s.
    limits.reply_ms = 1500;
    struct Case {
        net::Reply reply;
        const char* words;
    };
    // The status picks the sentence and an empty answers its wording for the greeting. A silent
    // reply with 299 waits reads as 299 s, while one with no waits means that the connection was
    // not open. A code without words of its own, such as -10999, is shown as a number without its
    // sign, and a positive reply gives no words.
    const Case cases[] = {
        {reply(Status::negative, "", "421 busy\r\n"), "the server refused the connection: 421 busy"},
        {reply(Status::negative, "PASS", "-ERR no\r\n"), "the server refused PASS: -ERR no"},
        {reply(Status::invalid, "", "hello\r\n"), "the server sent an invalid greeting: hello"},
        {reply(Status::invalid, "MAIL FROM: <a@b.c>", "ok\r\n"),
         "the server sent an invalid reply to MAIL FROM: <a@b.c>: ok"},
        {reply(Status::closed, "DATA"), "the server closed the connection after DATA"},
        {reply(Status::closed, ""), "the server closed the connection"},
        {reply(Status::silent, "STAT", "", 0, 299), "timed out after 299 s waiting for the reply to STAT"},
        {reply(Status::silent, ""), "the connection to the server is not open"},
        {reply(Status::timed_out, "the message", "", -10060),
         "timed out after 1500 ms waiting for the end of the reply to the message"},
        {reply(Status::failed, "QUIT", "", -10054), "connection reset by the server"},
        {reply(Status::failed, "QUIT", "", -10999), "socket error 10999"},
        {reply(Status::positive, "QUIT", "221 bye\r\n"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(net::reply_failure_words(c.reply, limits), c.words);
}

TEST(FailureWords, AConnectionThatWasNotMadeNamesTheHostAndPort) {
    net::TimeLimits limits;
    limits.connect_ms = 30000;
    struct Case {
        const char* service;
        int error;
        const char* words;
    };
    // The code -11004 has two meanings, told apart by the service: with port 25 the host has no
    // address, with no-such-service it is the service that is unknown. The code -1 gets only the
    // general sentence.
    const Case cases[] = {
        {"25", -10061, "connection refused by mail.example.org port 25"},
        {"25", -10060, "timed out after 30 s connecting to mail.example.org port 25"},
        {"25", -11001, "host name not found: mail.example.org"},
        {"25", -11004, "no address for the name: mail.example.org"},
        {"no-such-service", -11004, "unknown service: no-such-service"},
        {"25", -10065, "no route to host (mail.example.org port 25)"},
        {"25", -1, "could not connect to mail.example.org port 25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net::connect_failure_words("mail.example.org", c.service, c.error, limits),
                  c.words);
    }
    // -host: with nothing after its colon: no name to show.
    EXPECT_EQ(net::connect_failure_words("", "25", -11001, limits),
              "the host name is empty");
    // Once connected, the greeting's reply speaks.
    net::Reply greeting;
    // answers is left empty, which marks this reply as the greeting. A socket failure here gets
    // the host and port added in brackets.
    greeting.status = net::Reply::Status::failed;
    greeting.error = -10054;
    EXPECT_EQ(net::open_failure_words("h", "25", greeting, limits),
              "connection reset by the server (h port 25)");
    // The same object is used again, so the error from before is still set; the status alone
    // decides, and the server's own line is shown without host and port.
    greeting.status = net::Reply::Status::negative;
    greeting.lines = {"554 go away\r\n"};
    EXPECT_EQ(net::open_failure_words("h", "25", greeting, limits),
              "the server refused the connection: 554 go away");
}

}  // namespace
