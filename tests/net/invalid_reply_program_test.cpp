// A server whose reply has the wrong shape for the protocol makes the run fail: the program
// names the line, reports the failure where it stood, and exits with 1.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

// Runs the whole program against a scripted server that sends a line of the wrong shape, for SMTP,
// NNTP and POP3 and at different points of the conversation. A case holds the server's script, the
// options that choose the protocol and the expected output; the loop turns it into a server, a
// program run and checks of output, exit code and received bytes. The server has to exist before
// the arguments are built, because its port is one of them.
struct Case {
    const char* name;
    Script server;
    std::vector<std::string> args;  // after -host: and -port:
    std::string out;                // PORT stands for the server's port
    // Empty means that the bytes are not compared exactly; a conversation that begins with HELO is
    // then only searched for DATA.
    std::string received;
};

std::vector<Case> cases() {
    const std::vector<std::string> smtp{"-from:a@b.c", "-to:d@e.f", "-msg:x"};
    const std::vector<std::string> news{"-news", "-from:a@b.c", "-to:alt.test", "-msg:x"};
    const std::vector<std::string> pop3{"-user:ann", "-pass:secret"};
    return {
        {"SMTP greeting in POP3 shape",
         {send("+OK ready\r\n"), pause(std::chrono::milliseconds(100))},
         smtp,
         "Invalid reply from server: +OK ready\n"
         "Could not connect to server: 127.0.0.1:PORT, error= -1\n",
         ""},
        {"SMTP reply to RCPT without a code",
         {send("220 ready\r\n"), answer("250 hi\r\n"), answer("250 ok\r\n"), answer("ok\r\n")},
         smtp,
         "Invalid reply from server: ok\nCould not send:  error= -1\nStatus: ok\n",
         ""},
        {"NNTP reply to POST in POP3 shape",
         {send("200 news ready\r\n"), answer("+OK go\r\n")},
         news,
         "Invalid reply from server: +OK go\nCould not send:  error= -1\nStatus: +OK go\n",
         "POST\r\n"},
        {"POP3 greeting in SMTP shape",
         {send("250 ok\r\n"), pause(std::chrono::milliseconds(100))},
         pop3,
         "Invalid reply from server: 250 ok\nCould not connect to: 127.0.0.1, error= -1\n",
         ""},
        {"POP3 reply to USER in SMTP shape",
         {send("+OK ready\r\n"), answer("250 ok\r\n")},
         pop3,
         "Invalid reply from server: 250 ok\n250 ok\n\n",
         "USER ann\r\n"},
    };
}

TEST(InvalidReply, TheRunNamesTheLineAndFails) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.server);
        std::vector<std::string> args{"-host:127.0.0.1", "-port:" + server.port_text()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = run_zenmar(args);
        // Waiting first lets the script end before its record of received bytes is read.
        server.wait();
        EXPECT_EQ(r.out, std::regex_replace(c.out, std::regex("PORT"), server.port_text()));
        EXPECT_EQ(r.exit_code, 1);
        const std::string received = server.received();
        if (!c.received.empty()) {
            EXPECT_EQ(received, c.received);
        } else if (received.rfind("HELO", 0) == 0) {
            EXPECT_EQ(received.find("DATA"), std::string::npos) << received;  // stopped at RCPT
        }
    }
}

}  // namespace
