/*
 * Prints the usage text and the version lines to a stream the caller chooses, and recognizes the
 * arguments that ask for them. The usage text is constant data: a fixed head, groups of option
 * rows and a fixed tail. write_help walks the groups in order, picks out the rows that carry each
 * group's index and passes them to write_row, which lays them out in two columns. The rows are
 * kept by hand, apart from the table that parses the options, so a change to an option there needs
 * one here too.
 */
#include "cli/help_text.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "net/tls_library.h"

#ifndef ZENMAR_VERSION
// Used only when the build defines no version of its own; a definition on the compiler's command
// line wins.
#define ZENMAR_VERSION "0.0.0"
#endif

namespace {

struct HelpGroup {
    const char* title;
    // Must not be null, since write_help reads its first character. It is written unwrapped, so
    // with its indent of two it has to fit one terminal line.
    const char* note;  // a line under the title, or ""
};

struct HelpRow {
    // Ties the row to its heading by position: 0 is the first entry of help_groups, 4 the last.
    int group;         // index into help_groups
    const char* form;  // the option as it is written, its value named in capitals
    // Must not be empty: write_row prints a form that fits its column only together with the first
    // line of text.
    const char* text;
};

// The order here is both the printing order and the numbering. A group put in the middle shifts
// those after it, and the rows of the shifted groups must be renumbered.
constexpr HelpGroup help_groups[] = {
    {"Sender (mail over SMTP, news over NNTP)",
     "Selected by -from:, or by -import or -t whose text names the senders."},
    {"Reader (a POP3 mailbox)", "Selected by -user: (without -from:)."},
    {"Web face (run by a web server as a CGI program)",
     "The query holds options joined by '&' (-cgi:-auth&-br); these work there only."},
    {"Connection, TLS and login", ""},
    {"General", ""},
};

// Rows of one group print in table order. An option may stand in several groups with different
// meanings: -msg: is a text for the sender but a message number for the reader. A row whose number
// matches no group is left out without an error. Defaults quoted in the texts are plain words, so
// they must be edited when the real ones change.
constexpr HelpRow help_rows[] = {
    {0, "-from:ADDRESS", "sender address"},
    {0, "-to:LIST", "recipients, ',' separated; repeated options add to the list (-news: groups)"},
    {0, "-cc:LIST", "copy recipients, ',' separated"},
    {0, "-tolist:FILE", "file of recipients, one per line"},
    {0, "-s:SUBJECT", "subject line"},
    {0, "-msg:TEXT", "message text (without -msg:, -file: or -nomsg: standard input)"},
    {0, "-file:FILE", "message text file, or the batch file of -import"},
    {0, "-nomsg", "the message has no text; standard input is not read"},
    {0, "-a:FILE", "attach a file (repeat for more)"},
    {0, "-dir:PATTERN", "attach every file a pattern such as dir/*.pdf matches"},
    {0, "-binary", "send every attachment as application/octet-stream"},
    {0, "-html", "the text is HTML"},
    {0, "-raw", "send the text as it is: no header block, no end-of-data line"},
    {0, "-import", "the text is a batch of messages, each with its own header lines"},
    {0, "-t", "take sender, recipients and subject from the text's own header lines"},
    {0, "-cnt:N", "send N copies"},
    {0, "-verify", "check the syntax of the sender address first"},
    {0, "-news", "post a news article to an NNTP server instead of sending mail"},
    {0, "-noarchive", "mark a news article not to be archived"},
    {0, "-rm", "delete the text file and the attached files after sending"},
    {0, "-use_mime:0|1", "MIME header lines on (1, the default) or off"},
    {0, "-map_8bit:0|1", "8-bit text as quoted-printable (1, the default) or as 8bit (0)"},

    {1, "-user:NAME", "mailbox user name"},
    {1, "-pass:PASSWORD", "mailbox password (other users can see it: prefer -passfile:)"},
    {1, "-msg:N", "after -user:, handle message N only"},
    {1, "-br", "brief listing: one line per message"},
    {1, "-extract", "write the attachments into files (see the manual page for where)"},
    {1, "-file:FILE", "save the messages to FILE"},
    {1, "-rm", "delete the messages after reading them"},
    {1, "-masq:NAME", "only the messages whose To: display name is NAME"},
    {1, "-relay:HOST", "forward a short copy of each message through HOST (SMTP, or -news)"},
    {1, "-to:LIST", "recipients of the forwarded copies"},
    {1, "-every:MINUTES", "repeat the run every MINUTES minutes"},
    {1, "-html", "write HTML instead of plain text"},
    {1, "-maxtext:BYTES", "most text of a message held to show it (default 52428800)"},

    {2, "-cgi:QUERY", "the request's query; must be the first argument"},
    {2, "-auth", "log in with the web server's HTTP Basic authentication"},
    {2, "-reply", "show the reply form"},
    {2, "-title", "take the page look from zenmar.txt"},
    {2, "-get:NAME", "deliver an extracted file"},
    {2, "-logout", "end the session"},
    {2, "-post", "the request's body is a URL-encoded form"},
    {2, "-upload", "the request's body is a multipart form with an upload"},
    {2, "-redirect:URL", "answer with a Location line to one of this program's pages"},
    {2, "-mime:TYPE", "ignored: a response's type is the page's or the file's own"},

    {3, "-host:SERVER", "server name, IPv4 or IPv6 address (default localhost)"},
    {3, "-port:SERVICE", "service name or port number (default smtp, nntp, pop3)"},
    {3, "-tls", "TLS from the start (ports 465 SMTP, 995 POP3, 563 NNTP)"},
    {3, "-starttls", "TLS after the greeting (SMTP on port 587, POP3 STLS, NNTP STARTTLS)"},
    {3, "-cafile:FILE", "trust the certificate authorities of this PEM file"},
    {3, "-insecure", "do not check the server's certificate"},
    {3, "-login:NAME", "log in to the sending server (SMTP AUTH, news AUTHINFO)"},
    {3, "-passfile:FILE", "the password is the first line of FILE (mode 600)"},
    {3, "-xoauth2", "log in with XOAUTH2: the password is an OAuth 2.0 bearer token"},
    {3, "-plainauth", "allow the login of -login: without TLS"},
    {3, "-timeout:SECONDS", "connect, reply and send limit of every server"},
    {3, "-connecttimeout:SECONDS", "connect and TLS handshake limit (default 30)"},
    {3, "-replytimeout:SECONDS", "waits for a silent server before each reply (default 299)"},
    {3, "-bufsiz:BYTES", "transfer buffer size"},

    {4, "-v", "trace every protocol command and reply (passwords are never shown)"},
    {4, "-log:FILE", "append all output to FILE"},
    {4, "--help, -h, -?", "this text (as the first argument)"},
    {4, "--version", "the version and the TLS library (as the first argument)"},
};

// Broken into lines by hand, as it does not pass through write_row. It ends without a blank line
// because write_help puts one before each group.
constexpr const char* help_head =
    "zenmar: a console mail utility with three faces, chosen by the arguments of each\n"
    "run. It sends mail and news with attachments, reads a POP3 mailbox, and serves\n"
    "web mail.\n"
    "\n"
    "Usage:\n"
    "  zenmar -from:ADDRESS -to:LIST [-s:SUBJECT] [-msg:TEXT | -file:FILE | -nomsg]\n"
    "         [-a:FILE ...] [OPTION ...]\n"
    "  zenmar -user:NAME [-passfile:FILE] [-msg:N] [-extract] [-br] [OPTION ...]\n"
    "  zenmar -cgi:QUERY        (run by a web server)\n"
    "\n"
    "An option's value follows its colon without a blank: -s:\"Two words\". An\n"
    "argument that is no option is ignored, with a warning on standard error.\n";

constexpr const char* help_tail =
    "\n"
    "Examples:\n"
    "  zenmar -host:smtp.example.com -starttls -login:ann \\\n"
    "         -passfile:$HOME/.zenmar-pass -from:ann@example.com \\\n"
    "         -to:bob@example.org -s:\"Report\" -msg:\"Attached.\" -a:report.pdf\n"
    "  df -h | zenmar -host:mail -from:cron@example.com -to:ops@example.com -s:Disk\n"
    "  zenmar -host:pop.example.com -tls -user:ann -passfile:$HOME/.zenmar-pass -br\n"
    "  zenmar -host:pop.example.com -tls -user:ann -passfile:$HOME/.zenmar-pass \\\n"
    "         -msg:3 -extract\n"
    "\n"
    "The password: -pass:, else -passfile:, else the variable ZENMAR_PASSWORD.\n"
    "\n"
    "Exit status:\n"
    "  0  the run was complete\n"
    "  1  the usage text (no arguments), or any failure\n"
    "\n"
    "More: man zenmar, and README.md in /usr/share/doc/zenmar\n"
    "(/usr/local/share/doc/zenmar after a plain cmake --install).\n";

// Each option's line: the option in a column of its own, then its text, wrapped to the width of
// a terminal (an option longer than the column puts its text on the next line).
constexpr std::size_t form_width = 26;
constexpr std::size_t line_width = 80;

// For example, the 23 characters of -connecttimeout:SECONDS make a line of 25 with the indent; two
// more exceed 26, so the form gets a line to itself.
void write_row(std::ostream& out, const HelpRow& row) {
    std::string line = std::string("  ") + row.form;
    if (line.size() + 2 > form_width) {
        out << line << '\n';
        line.clear();
    }
    // Pads a short form to the column, or turns the cleared line into 26 blanks, so the text
    // starts at the same place either way.
    line.resize(form_width, ' ');
    std::string_view text = row.text;
    while (!text.empty()) {
        std::size_t take = text.size();
        if (line.size() + take > line_width) {
            // With 26 columns used, 54 remain. The 57-character text of -replytimeout: breaks at
            // its last blank, index 52, and "299)" moves to the next line. A word too long for the
            // space is not split: the cut falls on the first blank after it, or at the end of the
            // text.
            take = text.rfind(' ', line_width - line.size());
            if (take == std::string_view::npos) take = text.find(' ');
            if (take == std::string_view::npos) take = text.size();
        }
        out << line << text.substr(0, take) << '\n';
        // Also drops the blank at the cut. The min matters on the last piece, where take + 1 would
        // pass the end, which remove_prefix does not allow.
        text.remove_prefix(std::min(take + 1, text.size()));
        line.assign(form_width, ' ');
    }
}

}  // namespace

// Compares the whole argument, so -h does not catch -host: or -html. The option warnings use this
// too, to explain a help argument that comes later than first.
bool is_help_argument(std::string_view arg) {
    return arg == "--help" || arg == "-help" || arg == "-h" || arg == "-?";
}

// There is no short form here, because -v turns on the protocol trace.
bool is_version_argument(std::string_view arg) { return arg == "--version" || arg == "-version"; }

void write_help(std::ostream& out) {
    out << help_head;
    int group = 0;
    // The counter runs beside the loop to give each group the index its rows name.
    for (const HelpGroup& g : help_groups) {
        out << '\n' << g.title << ":\n";
        if (*g.note != '\0') out << "  " << g.note << '\n';
        for (const HelpRow& row : help_rows)
            if (row.group == group) write_row(out, row);
        ++group;
    }
    out << help_tail << std::flush;
}

void write_version(std::ostream& out) {
    out << "zenmar " << ZENMAR_VERSION << '\n';
    const std::string tls = net::tls_library_version();
    // An empty version string from the TLS layer is shown as "none", so the line is never left
    // blank.
    out << "TLS: " << (tls.empty() ? std::string("none") : tls) << '\n' << std::flush;
}
