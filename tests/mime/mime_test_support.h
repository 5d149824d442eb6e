// Helpers of the message writer tests: a delivery through a scripted loopback server,
// standard output capture, Date masking, time-zone switching and the Python checker.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "net/mail_session.h"
#include "send/mail_sender.h"
#include "support/captured_output.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/scripted_server.h"

namespace mime_test {

// Catches everything written to std::cout while alive.
using CoutCapture = testing_support::CapturedOutput;

// Sets TZ for the lifetime of the object and restores the previous value afterwards.
class ZoneSetting {
public:
    explicit ZoneSetting(const char* zone) : zone_({{"TZ", std::string(zone)}}) {}

private:
    testing_support::ScopedEnvironment zone_;
};

// The Date value the writer sends, e.g. "Fri, 16 Jan 1998 10:20:30 +0100".
// Bytes as lower-case hexadecimal digits, as Python's bytes.hex() prints them.
inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline const std::regex& date_value_pattern() {
    static const std::regex pattern(
        "(Sun|Mon|Tue|Wed|Thu|Fri|Sat), [0-3][0-9] "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [-+][0-9]{4}");
    return pattern;
}

// Replaces the value of the first header line NAME (after a line end) by `placeholder` and
// returns the value.
inline std::string mask_header_value(std::string& data, const std::string& name,
                                     const char* placeholder) {
    const std::string key = "\r\n" + name + ": ";
    std::size_t at = data.find(key);
    if (at == std::string::npos) return std::string();
    at += key.size();
    const std::size_t end = data.find("\r\n", at);
    if (end == std::string::npos) return std::string();
    std::string value = data.substr(at, end - at);
    data.replace(at, end - at, placeholder);
    return value;
}

// Replaces the value of the first "Date: " header line by "<date>" and returns the value.
inline std::string mask_date(std::string& data) { return mask_header_value(data, "Date", "<date>"); }

// Replaces the value of the first "Message-ID: " header line by "<id>" and returns the value.
inline std::string mask_message_id(std::string& data) {
    return mask_header_value(data, "Message-ID", "<id>");
}

// The shape of the writer's Message-ID values for a sender at `domain`.
inline bool is_message_id(const std::string& value, const std::string& domain) {
    static const std::regex pattern("<[0-9]+\\.[0-9a-f]{32}@([^>]*)>");
    std::smatch m;
    return std::regex_match(value, m, pattern) && m[1].str() == domain;
}

struct Message {
    const char* from = "joe@example.com";
    const char* to = "ann@example.com";
    const char* subject = "Hello";
    std::string text;
    std::int32_t html = 0;
    const char* cc = nullptr;
};

struct Delivery {
    int result = 0;
    // every byte the server received, the Date value masked as "<date>", the Message-ID as "<id>"
    std::string data;
    std::string raw;   // the same bytes unmasked
    std::string out;   // standard output of the send
    std::int32_t bytes_sent = 0;
    std::string date;  // the Date value, masked in `data` as "<date>"
    std::string message_id;  // the Message-ID value, masked in `data` as "<id>"
    bool server_ok = false;
    std::string server_failure;
};

// Greets, reads the message data up to the end-of-data line, answers `final_reply`.
inline testing_support::Script data_script(const std::string& final_reply = "250 ok\r\n") {
    using namespace testing_support;
    return {send("220 ready\r\n"), read_data(), send(final_reply)};
}

// A sender over a session that says nothing before the data, so that the server sees the
// message data alone.
struct PlainSender : MailSender {
    PlainSender(std::int32_t use_mime, std::int32_t map_8bit)
        : MailSender(std::make_unique<net::MailSession>()) {
        options.use_mime = use_mime != 0;
        options.map_8bit = map_8bit != 0;
    }
};

// Connects `client` to a server playing `script`, sends `message`, and collects what the
// server received.
inline Delivery deliver(MailSender& client, const Message& message,
                        const testing_support::Script& script = data_script()) {
    testing_support::ScriptedServer server(script);
    Delivery delivery;
    {
        CoutCapture capture;
        int connected = client.connect("127.0.0.1", server.port_text());
        EXPECT_GE(connected, 0);
        auto text = [](const char* value) { return value != nullptr ? value : ""; };
        delivery.result = client.send(text(message.from), text(message.to), text(message.cc),
                                      text(message.subject), message.text, message.html != 0);
        client.drop_connection();
        delivery.out = capture.text();
    }
    delivery.server_ok = server.wait();
    delivery.server_failure = server.failure();
    delivery.data = server.received();
    delivery.raw = delivery.data;
    delivery.bytes_sent = client.bytes_sent;
    delivery.date = mask_date(delivery.data);
    delivery.message_id = mask_message_id(delivery.data);
    return delivery;
}

// Runs a Python program (the system's interpreter) on `input` given as a file name argument;
// returns its standard output, or "python failed" when it did not end with 0.
inline std::string run_python(const std::string& program, const std::string& input) {
    testing_support::TempDir dir;
    dir.write("check.py", program);
    dir.write("input", input);
    const std::string command = std::string(ZENMAR_PYTHON) + " " + dir.file("check.py") + " " +
                                dir.file("input") + " > " + dir.file("output") + " 2>&1";
    const int status = std::system(command.c_str());
    std::string output = dir.read("output");
    if (status != 0) return "python failed: " + output;
    return output;
}

}  // namespace mime_test
