// Messages as the program sends them, from every text source and with the awkward names,
// subjects, addresses and files people use: each is captured by a scripted SMTP server, checked
// against the limits of mail lines and read back with Python's email package
// (tests/send/check_sent_message.py), which must find the subject, the mailboxes, the text and
// every attachment byte for byte. Each message is then served to the program's own reader,
// which must show its subject and extract every attachment byte for byte (round trip).
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

using namespace testing_support;

// A value as Python's json.dumps(value, ensure_ascii=False) writes it.
std::string quoted(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) out += std::string("\\u00") + digits[c >> 4] + digits[c & 15];
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string sha256_hex(const std::string& bytes) {
    // The buffer has room for the largest digest; EVP_Digest sets length to the 32 bytes of
    // SHA-256, which give 64 lowercase digits, high half first.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return out;
}

// A file the test writes into the case's directory before the program runs. The bytes may hold
// "${dir}", which is expanded on writing, so an import file can name its neighbour by full path.
struct File {
    std::string name;
    std::string bytes;
};

// The two names differ when the name on disk is not UTF-8: the file "caf\xE9.txt" has to be found
// under the shown name "caf\xC3\xA9.txt".
struct Attached {
    std::string shown_name;  // the name the reader finds (UTF-8)
    std::string file;        // the file of the case it came from
};

// One message to send and what must come back. The cases fill these members by position, so a new
// member belongs at the end or needs a value in each case.
struct SentCase {
    const char* title;
    std::vector<std::string> args;  // after -host: and -port:; "${dir}/" in them is the case's files
    std::string input;              // standard input
    std::vector<File> files;
    // Their order counts: the test joins them into one run of RCPT TO lines. Their number also
    // sets how many recipient replies the server has ready.
    std::vector<std::string> envelope;  // the RCPT TO addresses
    // What Python reads back: subject, mailboxes, text (charset and text), attachments.
    std::string subject;
    std::vector<std::string> mailboxes;  // "from|to|cc: \"NAME\" ADDRESS"
    // "CHARSET \"TEXT\"", or "" for no text part. The text part of a message with attachments
    // ends with one more line end than its text.
    std::string text;
    std::vector<Attached> attachments;
};

// Gives 768 bytes, the values 0 to 255 three times over. NUL, a lone LF and a lone CR are among
// them, but never CR followed by LF, since 13 is followed by 14.
std::string all_bytes() {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// words(3) gives "word0 word1 word2". The numbers make a lost, doubled or reordered word visible
// when a long subject is folded and joined again.
std::string words(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i == 0 ? "" : " ") + std::string("word") + std::to_string(i);
    return out;
}

// The marker "${dir}" is 6 characters long. Each round searches from the start again, so the loop
// ends only because the directory put in does not contain the marker itself.
std::string expand(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("${dir}")) != std::string::npos;) text.replace(at, 6, dir);
    return text;
}

// The server of one message to `recipients` addresses; its data is the last message read.
Script smtp_script(std::size_t recipients) {
    // The replies follow the client's steps one for one. The count of recipient replies is fixed,
    // so a client that sends one RCPT TO too many gets the 354 for it and the exchange goes out of
    // step.
    Script script = {send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 sender ok\r\n")};
    for (std::size_t i = 0; i < recipients; ++i) script.push_back(answer("250 recipient ok\r\n"));
    script.push_back(answer("354 go ahead\r\n"));
    script.push_back(read_data());
    script.push_back(send("250 queued\r\n"));
    script.push_back(answer("221 bye\r\n"));
    return script;
}

// Built at run time rather than as a constant table, because many arguments and expected texts are
// put together from the same few strings below.
std::vector<SentCase> sent_cases() {
    // Each line is a trap: non-ASCII letters, a lone dot that would end the SMTP data if it were
    // not doubled, a line already starting with two dots, and a last line with a trailing space
    // and no line end. The literal is split before "e" because the hexadecimal escape would
    // otherwise take that letter in as a digit.
    const std::string utf8_text = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n.\n..two dots\nend ";
    // Far longer than the 998 characters a mail line may have, so the program has to encode or
    // break it and the reader has to join it again.
    const std::string long_line(5000, 'L');
    // A single 0xE9 byte is é in Latin-1 but not valid UTF-8.
    const std::string latin1_name = "caf\xE9.txt";
    // 100 bytes in all: 90 letters, a space, 5 bytes of "été" and ".pdf". It mixes great length
    // with non-ASCII letters in one file name.
    const std::string long_name = std::string(90, 'n') + " \xC3\xA9t\xC3\xA9.pdf";
    // Some expectations are easy to misread. With -nomsg alone the text part exists and is empty,
    // but with -nomsg and attachments there is none, hence "". Pure ASCII text is expected as
    // iso-8859-1, the rest as utf-8. In the -t case the lone dot ends the text, the "File Item:"
    // line becomes an attachment instead of text, and the folded "Doe,\n John" reads back as "Doe,
    // John".
    return {
        {"empty message", {"-from:a@b.example", "-to:d@e.example", "-s:Empty", "-nomsg"}, "", {},
         {"d@e.example"}, "Empty", {"from: \"\" a@b.example", "to: \"\" d@e.example"},
         "iso-8859-1 \"\"", {}},
        {"binary and text files of every line end",
         {"-from:a@b.example", "-to:d@e.example", "-s:Files", "-msg:See the files.",
          "-a:${dir}/data.bin", "-a:${dir}/crlf.txt", "-a:${dir}/lf.txt", "-a:${dir}/long.txt",
          "-a:${dir}/cr.txt", "-a:${dir}/empty.bin"},
         "",
         {{"data.bin", all_bytes()},
          {"crlf.txt", "one\r\n.two\r\nthree \r\n"},
          {"lf.txt", "one\n.\nthree\t\n"},
          {"long.txt", long_line + "\r\n" + long_line},
          {"cr.txt", "old\rmac\r"},
          {"empty.bin", ""}},
         {"d@e.example"}, "Files", {"from: \"\" a@b.example", "to: \"\" d@e.example"},
         "iso-8859-1 \"See the files.\\n\"",
         {{"data.bin", "data.bin"}, {"crlf.txt", "crlf.txt"}, {"lf.txt", "lf.txt"},
          {"long.txt", "long.txt"}, {"cr.txt", "cr.txt"}, {"empty.bin", "empty.bin"}}},
        {"the same files without quoted-printable text",
         {"-from:a@b.example", "-to:d@e.example", "-s:Files", "-map_8bit:0",
          "-msg:" + utf8_text + long_line, "-a:${dir}/crlf.txt", "-a:${dir}/lf.txt",
          "-a:${dir}/long.txt"},
         "",
         {{"crlf.txt", "one\r\n.two\r\n"}, {"lf.txt", "one\n.\nthree\n"}, {"long.txt", long_line}},
         {"d@e.example"}, "Files", {"from: \"\" a@b.example", "to: \"\" d@e.example"},
         "utf-8 " + quoted(utf8_text + long_line + "\n"),
         {{"crlf.txt", "crlf.txt"}, {"lf.txt", "lf.txt"}, {"long.txt", "long.txt"}}},
        {"UTF-8, Latin-1, quoted and long file names",
         {"-from:a@b.example", "-to:d@e.example", "-s:Names", "-nomsg",
          "-a:${dir}/Gr\xC3\xBC\xC3\x9F" "e \"quoted\" \xE2\x82\xAC.txt", "-a:${dir}/" + latin1_name,
          "-a:${dir}/say \"hi\" now.bin", "-a:${dir}/" + long_name},
         "",
         {{"Gr\xC3\xBC\xC3\x9F" "e \"quoted\" \xE2\x82\xAC.txt", "text\n"},
          {latin1_name, "latin\n"},
          {"say \"hi\" now.bin", "hi"},
          {long_name, "%PDF"}},
         {"d@e.example"}, "Names", {"from: \"\" a@b.example", "to: \"\" d@e.example"}, "",
         {{"Gr\xC3\xBC\xC3\x9F" "e \"quoted\" \xE2\x82\xAC.txt", "Gr\xC3\xBC\xC3\x9F" "e \"quoted\" \xE2\x82\xAC.txt"},
          {"caf\xC3\xA9.txt", latin1_name},
          {"say \"hi\" now.bin", "say \"hi\" now.bin"},
          {long_name, long_name}}},
        {"UTF-8 subject and display names, a comma in a name, groups, many recipients",
         {"-from:Zo\xC3\xAB <z@b.example>",
          "-to:\"Doe, John\" <jd@e.example>, J\xC3\xB6rg M\xC3\xBCller <jm@e.example>",
          "-to:x1@e.example,x2@e.example,x3@e.example,x4@e.example,x5@e.example,x6@e.example",
          "-cc:team: a@e.example (Ann), \"B. \\\"Bee\\\" B\" <b@e.example>;",
          "-s:\xC3\x9C" "ber " + words(30) + " caf\xC3\xA9",
          "-msg:" + utf8_text},
         "", {},
         {"jd@e.example", "jm@e.example", "x1@e.example", "x2@e.example", "x3@e.example",
          "x4@e.example", "x5@e.example", "x6@e.example", "a@e.example", "b@e.example"},
         "\xC3\x9C" "ber " + words(30) + " caf\xC3\xA9",
         {"from: \"Zo\xC3\xAB\" z@b.example", "to: \"Doe, John\" jd@e.example",
          "to: \"J\xC3\xB6rg M\xC3\xBCller\" jm@e.example", "to: \"\" x1@e.example",
          "to: \"\" x2@e.example", "to: \"\" x3@e.example", "to: \"\" x4@e.example",
          "to: \"\" x5@e.example", "to: \"\" x6@e.example", "cc: \"Ann\" a@e.example",
          "cc: \"B. \\\"Bee\\\" B\" b@e.example"},
         "utf-8 " + quoted(utf8_text + "\n"), {}},
        {"a subject of one long run",
         {"-from:a@b.example", "-to:d@e.example", "-s:" + std::string(1200, 's'), "-msg:x"}, "", {},
         {"d@e.example"}, std::string(1200, 's'),
         {"from: \"\" a@b.example", "to: \"\" d@e.example"}, "iso-8859-1 \"x\\n\"", {}},
        {"text from a file",
         {"-from:a@b.example", "-to:d@e.example", "-s:File", "-file:${dir}/body.txt"}, "",
         {{"body.txt", utf8_text + "\n\x01 control " + long_line + "\r\nlast"}},
         {"d@e.example"}, "File", {"from: \"\" a@b.example", "to: \"\" d@e.example"},
         "utf-8 " + quoted(utf8_text + "\n\x01 control " + long_line + "\nlast\n"), {}},
        {"text from standard input, HTML with an attachment",
         {"-from:a@b.example", "-to:d@e.example", "-s:Input", "-html", "-a:${dir}/a.txt"},
         "<p>" + utf8_text + "</p>\n.\n",
         {{"a.txt", "attached\n"}},
         {"d@e.example"}, "Input", {"from: \"\" a@b.example", "to: \"\" d@e.example"},
         "utf-8 " + quoted("<p>" + utf8_text + "</p>\n.\n\n"), {{"a.txt", "a.txt"}}},
        {"an import file",
         {"-import", "-file:${dir}/batch.txt"}, "",
         {{"batch.txt", "From: Zo\xC3\xAB <z@b.example>\r\nTo: \"Doe, John\" <jd@e.example>\r\n"
                        "Subject: Imported \xC3\xA9\r\nFile Item: ${dir}/a.txt\r\nContents:\r\n"
                        ".dot\r\n" + utf8_text + "\r\n"},
          {"a.txt", "attached\n"}},
         {"jd@e.example"}, "Imported \xC3\xA9",
         {"from: \"Zo\xC3\xAB\" z@b.example", "to: \"Doe, John\" jd@e.example"},
         "utf-8 " + quoted(".dot\n" + utf8_text + "\n\n"), {{"a.txt", "a.txt"}}},
        {"the header of the text (-t)",
         {"-t", "-file:${dir}/message.txt"}, "",
         {{"message.txt", "From: a@b.example\nTo: \"Doe,\n John\" <jd@e.example>,\n ann@e.example\n"
                          "Subject: Scanned \xC3\xA9\n\n.dot\nFile Item: ${dir}/a.txt\nbody\n.\n"},
          {"a.txt", "attached\n"}},
         {"jd@e.example", "ann@e.example"}, "Scanned \xC3\xA9",
         {"from: \"\" a@b.example", "to: \"Doe, John\" jd@e.example", "to: \"\" ann@e.example"},
         "iso-8859-1 \".dot\\nbody\\n\\n\"", {{"a.txt", "a.txt"}}},
    };
}

// Serves `data` (the message data as sent, end-of-data line included) as message 1 of a mailbox
// to the reader with -extract. Results: the reader's output; `extracted` gets the bytes of every
// file it wrote, sorted.
std::string read_back(const std::string& data, std::vector<std::string>& extracted) {
    // The reader gets a home of its own, so the files it extracts start from an empty tree and
    // vanish with this object; their bytes are therefore read before the function returns.
    TempDir home;
    const std::string size = std::to_string(data.size());
    // A POP3 session with one message. "+OK 1 SIZE" fits both STAT (count and total) and LIST 1
    // (number and size), so the same line is given twice. The data can be served unchanged, as
    // POP3 doubles leading dots and ends a message just as SMTP does.
    ScriptedServer server({send("+OK ready\r\n"), answer("+OK\r\n"), answer("+OK in\r\n"),
                           answer("+OK 1 " + size + "\r\n"), answer("+OK 1 " + size + "\r\n"),
                           answer("+OK message follows\r\n" + data), answer("+OK bye\r\n")});
    ProgramRun run;
    run.args = {"-host:127.0.0.1", "-port:" + server.port_text(), "-user:zmsent", "-pass:secret",
                "-extract", "-msg:1"};
    // HOME decides where the extracted files go, and without XDG_RUNTIME_DIR the tester's own
    // runtime directory plays no part. The tree read below is looked for under this home.
    run.env = {{"HOME", home.path()}};
    run.unset_env = {"XDG_RUNTIME_DIR"};
    const ProgramResult r = run_zenmar(run);
    EXPECT_TRUE(server.wait()) << server.failure() << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::filesystem::path tree = home.path() + "/.zenmar.tmp/~zmsent";
    // A message without attachments may leave no tree at all; extracted then stays empty, which is
    // what such a case expects.
    if (std::filesystem::is_directory(tree))
        for (const auto& entry : std::filesystem::directory_iterator(tree))
            extracted.push_back(read_file(entry.path().string()));
    // A directory is listed in no fixed order and the names on disk may differ from those sent, so
    // the caller compares sorted contents and not names.
    std::sort(extracted.begin(), extracted.end());
    return r.out;
}

TEST(SentMessage, EveryCaseKeepsTheLimitsAndReadsBack) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with Python, which the Windows test run does not have";
#endif
    // Each case runs in four steps: send the message to a scripted server, cut its data out of
    // what the server received, let Python describe that data, then serve the same bytes to the
    // program's reader.
    for (const SentCase& c : sent_cases()) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        // The files have to exist before the program starts, since its arguments and the import
        // text name them by full path.
        for (const File& f : c.files) dir.write(f.name, expand(f.bytes, dir.path()));
        ScriptedServer server(smtp_script(c.envelope.size()));
        std::vector<std::string> args = {"-host:127.0.0.1", "-port:" + server.port_text()};
        for (const std::string& a : c.args) args.push_back(expand(a, dir.path()));
        const ProgramResult r = run_zenmar(args, c.input);
        // An assertion that ends the test, not just an expectation: if the exchange went wrong,
        // the data cut out below would mean nothing.
        ASSERT_TRUE(server.wait()) << server.failure() << r.out;
        EXPECT_EQ(r.exit_code, 0) << r.out;

        const std::string received = server.received();
        std::string envelope;
        // The addresses must come in this order with DATA right after the last one, so a missing,
        // swapped or additional recipient at the end is found.
        for (const std::string& a : c.envelope) envelope += "RCPT TO: <" + a + ">\r\n";
        EXPECT_NE(received.find("\r\n" + envelope + "DATA\r\n"), std::string::npos) << received;
        // 6 is the length of "DATA\r\n" and 5 that of the end mark "\r\n.\r\n", which stays part
        // of the data. The first end mark is the true one, because a dot at the start of a text
        // line is sent doubled.
        const std::size_t data_at = received.find("DATA\r\n") + 6;
        const std::size_t data_end = received.find("\r\n.\r\n", data_at) + 5;
        dir.write("wire", received.substr(data_at, data_end - data_at));

        // Built in the order the Python script prints: subject, mailboxes, text, attachments. The
        // outputs are compared as whole texts, so an additional attachment or mailbox fails as
        // well.
        std::string expected = "subject: " + quoted(c.subject) + "\n";
        for (const std::string& m : c.mailboxes) expected += m + "\n";
        if (!c.text.empty()) expected += "text: " + c.text + "\n";
        for (const Attached& a : c.attachments) {
            // Size and digest come from the file on disk, which is what the program attached. A
            // digest keeps the expected text to one short line per attachment even for long or
            // binary files.
            const std::string bytes = expand(read_file(dir.file(a.file)), "");
            expected += "attachment: " + quoted(a.shown_name) + " " + std::to_string(bytes.size()) +
                        " " + sha256_hex(bytes) + "\n";
        }
        // Standard error goes into the same file, so a Python traceback appears in the failure
        // message.
        const std::string command = std::string(ZENMAR_PYTHON) + " " + ZENMAR_SOURCE_DIR +
                                    "/tests/send/check_sent_message.py " + dir.file("wire") + " > " +
                                    dir.file("found") + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("found");
        EXPECT_EQ(dir.read("found"), expected) << received.substr(data_at, 3000);

        // The second half of the round trip: the reader gets exactly the bytes that were on the
        // wire, end mark included.
        std::vector<std::string> extracted, originals;
        const std::string shown = read_back(received.substr(data_at, data_end - data_at), extracted);
        EXPECT_NE(shown.find("Subject: " + c.subject + "\n"), std::string::npos) << shown;
        for (const Attached& a : c.attachments) {
            // For crlf.txt the 19 bytes sent become 16, as each of its three CR LF pairs loses its
            // CR. The .bin and .pdf files are compared unchanged.
            std::string bytes = expand(read_file(dir.file(a.file)), "");
            // The reader writes a text part's CR LF line ends as LF (a lone CR or LF stays).
            if (a.file.ends_with(".txt"))
                for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
            originals.push_back(bytes);
        }
        // Sorted like the extracted contents, so the two lists match whatever order the files came
        // in.
        std::sort(originals.begin(), originals.end());
        auto sizes = [](const std::vector<std::string>& files) {
            std::string out;
            for (const std::string& f : files) out += std::to_string(f.size()) + " ";
            return out;
        };
        // Compared inside EXPECT_TRUE so that a failure prints the sizes and not thousands of raw
        // bytes.
        EXPECT_TRUE(extracted == originals)
            << "extracted sizes " << sizes(extracted) << "/ sent " << sizes(originals) << "\n" << shown;
    }
}

}  // namespace
