// The configuration file: its lines as a table, the file read at -title by the program, and
// the site's settings read for every web request.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <optional>

#include "web/run_options.h"
#include "support/run_program.h"
#include "web/config_file.h"
#include "web/config_lines.h"

namespace {

using Look = std::map<std::string, std::string>;

// Every field the file can set; `changed` names those that differ from the defaults.
// A colour or image as the page's body tag writes it: ` name="value"`, or nothing when unset.
std::string attribute(const char* name, const std::optional<std::string>& value) {
    // The leading space belongs to the result, so the expected values in the tables start with one
    // too. A value that is set but empty still gives name="" and can be told from an unset one.
    return value ? std::string(" ") + name + "=\"" + *value + "\"" : std::string();
}

// Flattens the settings to strings keyed by field, so that one map comparison covers them all and
// a failure prints the field names. A setting without an entry here goes unchecked by expect_look,
// so a new keyword needs its field added.
Look look_of(const RunOptions& s) {
    return {{"host", s.host},
            {"title", s.look.title},
            {"header", s.look.heading},
            {"trailer", s.look.trailer},
            {"background", attribute("background", s.look.background)},
            {"text_color", attribute("text", s.look.text_color)},
            {"bgcolor", attribute("bgcolor", s.look.background_color)},
            {"upload_limit", std::to_string(s.upload_limit)}};
}

// Starts from the look of default settings and overlays the listed changes, so a field the case
// leaves out must still hold its default. Side effects have to be listed as well: a TITLE line
// also changes "header". A misspelt field name adds an extra entry and fails the comparison.
void expect_look(const Look& got, const Look& changed) {
    Look want = look_of(RunOptions{});
    for (const auto& [field, value] : changed) want[field] = value;
    EXPECT_EQ(got, want);
}

TEST(ConfigFile, Lines) {
    // Longer than a line may be, and cut to 1015 characters where it is used. With the eight of
    // "TRAILER " those make 1023, the longest line taken whole. In the case before that one, HOST
    // cut follows directly after the 1023rd character and is read as a line of its own.
    const std::string long_value(1100, 'v');
    // An empty `want` means that the file must leave all the fields of look_of at their defaults.
    // Cases with several lines for one setting check order: TITLE writes a centred heading over an
    // earlier HEADER, and a later HEADER replaces that one.
    struct Case {
        const char* title;
        std::string file;
        Look want;
    } cases[] = {
        {"every keyword",
         "HOST mail.example.com\nTITLE Team mail\nTRAILER <hr>bye\nBACKGROUND bg.gif\n"
         "TEXT #000000\nBGCOLOR #ffffff\n",
         {{"host", "mail.example.com"},
          {"title", "Team mail"},
          {"header", "<h2><center>Team mail</center></h2>"},
          {"trailer", "<hr>bye"},
          {"background", " background=\"bg.gif\""},
          {"text_color", " text=\"#000000\""},
          {"bgcolor", " bgcolor=\"#ffffff\""}}},
        {"letter case and prefixes", "title Team mail\nHEADERS <b>Our</b> mail\n",
         {{"title", "Team mail"}, {"header", "<b>Our</b> mail"}}},
        {"heading after title replaces the title's heading", "TITLE T\nHEADER <i>H</i>\n",
         {{"title", "T"}, {"header", "<i>H</i>"}}},
        {"title after heading replaces it", "HEADER <i>H</i>\nTITLE T\n",
         {{"title", "T"}, {"header", "<h2><center>T</center></h2>"}}},
        {"later line wins", "HOST a\nHOST b\n", {{"host", "b"}}},
        {"blanks and tabs before the value, blanks inside and after it kept",
         "HOST \t  mail host  \n", {{"host", "mail host  "}}},
        {"line ends of either kind, no final line end", "TRAILER end\r\nHOST last", {{"host", "last"}, {"trailer", "end"}}},
        {"comments and indented keywords are ignored",
         "# HOST commented\n  HOST indented\nrem TITLE x\n", {}},
        {"the whole first word is skipped", "hostname.example.com\n", {{"host", ""}}},
        {"a keyword is a prefix of the first word", "TEXTCOLOR red\n", {{"text_color", " text=\"red\""}}},
        {"keyword alone gives an empty value", "TITLE\nHOST\n",
         {{"host", ""}, {"title", ""}, {"header", "<h2><center></center></h2>"}}},
        {"a line over the limit goes on as the next line",
         "TRAILER " + std::string(1015, 't') + "HOST cut\n",
         {{"host", "cut"}, {"trailer", std::string(1015, 't')}}},
        {"the limit itself", "TRAILER " + long_value.substr(0, 1015) + "\n",
         {{"trailer", long_value.substr(0, 1015)}}},
        {"empty file", "", {}},
        {"upload limit", "UPLOADLIMIT 1048576\n", {{"upload_limit", "1048576"}}},
        {"upload limit: letter case, blanks, line end", "uploadlimit \t 0  \r\n", {{"upload_limit", "0"}}},
        {"upload limit: a later line wins", "UPLOADLIMIT 5\nUPLOADLIMIT 7\n", {{"upload_limit", "7"}}},
        {"upload limit: a value that is no byte count changes nothing",
         "UPLOADLIMIT 10M\nUPLOADLIMIT -5\nUPLOADLIMIT +5\nUPLOADLIMIT\nUPLOADLIMIT 5 6\n"
         "UPLOADLIMIT 99999999999999999999999\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Fresh settings for each case, because the lines are applied on top of what the object
        // already holds; a shared one would carry the host of one case into the next.
        RunOptions settings;
        std::istringstream in(c.file);
        read_config_lines(settings, in);
        expect_look(look_of(settings), c.want);
    }
}

// The lines for the whole site: every HOST line's host in order, and the extraction lifetime.
TEST(ConfigFile, SiteLines) {
    using Hosts = std::vector<std::string>;
    // The host line limit is the same 1023 characters, here five for "HOST " and 1018 for the
    // name. HOSTNAME counts as a HOST line with an empty value and so adds an empty host. The
    // lifetime is in minutes, and its cap of 100 * 366 * 24 * 60 comes to 52704000.
    struct Case {
        const char* title;
        std::string file;
        Hosts hosts;
        std::int64_t lifetime;
    } cases[] = {
        {"none", "TITLE Team mail\n# HOST commented\n", {}, kDefaultExtractLifetime},
        {"every HOST line in order, any letter case, values as the look takes them",
         "HOST mail.example\nTITLE x\nhost \t News.Example \r\nHOSTNAME\n",
         {"mail.example", "News.Example ", ""}, kDefaultExtractLifetime},
        {"a host over the line limit goes on as the next line",
         "HOST " + std::string(1018, 'h') + "HOST b\n", {std::string(1018, 'h'), "b"},
         kDefaultExtractLifetime},
        {"lifetime", "EXTRACTLIFETIME 5\n", {}, 5},
        {"lifetime: letter case, blanks, a later line wins", "extractlifetime 9\nExtractLifetime \t 0 \r\n", {}, 0},
        {"lifetime: a value that is no number of minutes changes nothing",
         "EXTRACTLIFETIME 5m\nEXTRACTLIFETIME -5\nEXTRACTLIFETIME\nEXTRACTLIFETIME 99999999999999999999999\n",
         {}, kDefaultExtractLifetime},
        {"lifetime: beyond a hundred years it is a hundred years", "EXTRACTLIFETIME 9000000000000000000\n",
         {}, 100LL * 366 * 24 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SiteSettings site;
        std::istringstream in(c.file);
        read_site_lines(site, in);
        // Compares order and number of entries, not just which hosts occur. With no HOST line the
        // list stays empty at this level; localhost is filled in by read_site_settings, as the
        // test of the working directory shows.
        EXPECT_EQ(site.hosts, c.hosts);
        EXPECT_EQ(site.extract_lifetime, c.lifetime);
    }
}

// The encryption of the site's connections: a mode per protocol, the authorities and whether
// certificates are checked; a value the file does not know changes nothing.
TEST(ConfigFile, TlsLines) {
    using net::TlsMode;
    // The whole value has to match a known word: "STARTTLS now" is ignored, while blanks after the
    // word are dropped. An ignored line keeps what an earlier one set, so SMTPTLS TLS survives
    // SMTPTLS maybe.
    struct Case {
        const char* title;
        std::string file;
        TlsMode smtp, pop3, nntp;
        std::string ca_file;
        bool verify;
    } cases[] = {
        {"none", "HOST mail.example\n", TlsMode::off, TlsMode::off, TlsMode::off, "", true},
        {"a mode per protocol, any letter case, blanks after the value",
         "SMTPTLS starttls\npop3tls TLS \t\r\nNntpTls Tls\nCAFILE /etc/site/ca.pem\n",
         TlsMode::starttls, TlsMode::implicit, TlsMode::implicit, "/etc/site/ca.pem", true},
        {"a later line wins, OFF turns it off again",
         "SMTPTLS TLS\nSMTPTLS off\nPOP3TLS STARTTLS\nINSECURE yes\nINSECURE NO\n",
         TlsMode::off, TlsMode::starttls, TlsMode::off, "", true},
        {"unknown values change nothing",
         "SMTPTLS TLS\nSMTPTLS maybe\nPOP3TLS\nNNTPTLS STARTTLS now\nINSECURE yes\nINSECURE 1\n",
         TlsMode::implicit, TlsMode::off, TlsMode::off, "", false},
        {"an empty CAFILE goes back to the system's store", "CAFILE /a.pem\nCAFILE\n",
         TlsMode::off, TlsMode::off, TlsMode::off, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SiteSettings site;
        std::istringstream in(c.file);
        read_site_lines(site, in);
        EXPECT_EQ(site.tls.smtp, c.smtp);
        EXPECT_EQ(site.tls.pop3, c.pop3);
        EXPECT_EQ(site.tls.nntp, c.nntp);
        EXPECT_EQ(site.tls.ca_file, c.ca_file);
        // The sense is reversed between file and field: INSECURE yes gives verify == false, and
        // INSECURE NO gives true again. Checking is on when the file says nothing.
        EXPECT_EQ(site.tls.verify, c.verify);
        // The run's own settings (the command line's) never take these lines.
        RunOptions look;
        // The first stream has been read to its end, so the same text needs a new one; reusing
        // `in` would read no lines and the two checks below would prove nothing.
        std::istringstream again(c.file);
        read_config_lines(look, again);
        EXPECT_EQ(look.tls.mode, TlsMode::off);
        EXPECT_EQ(look.tls.ca_file, "");
    }
}

// The login is off until a YES line. Words other than YES and NO keep the current value, whichever
// it is: "sure" after YES leaves it true, and "on" by itself leaves it false.
TEST(ConfigFile, SmtpLoginLine) {
    const std::pair<std::string, bool> cases[] = {
        {"", false}, {"SMTPLOGIN YES\n", true}, {"smtplogin yes \r\n", true},
        {"SMTPLOGIN YES\nSMTPLOGIN NO\n", false}, {"SMTPLOGIN YES\nSMTPLOGIN sure\n", true},
        {"SMTPLOGIN on\n", false},
    };
    for (const auto& [file, login] : cases) {
        SiteSettings site;
        std::istringstream in(file);
        read_site_lines(site, in);
        EXPECT_EQ(site.smtp_login, login) << file;
    }
}

TEST(ConfigFile, ReadFromTheWorkingDirectory) {
    testing_support::TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The readers take no path and look in the current directory, which belongs to the whole
    // process. Use EXPECT, not ASSERT, until it is restored below: a failed ASSERT would return
    // early and leave later tests running in this directory.
    std::filesystem::current_path(dir.path());

    RunOptions missing;
    // A host that differs from the default, so that settings left alone can be told from settings
    // reset to their defaults.
    missing.host = "from the query";
    read_config_file(missing);  // no file: nothing changes
    EXPECT_EQ(missing.host, "from the query");
    EXPECT_EQ(configured_upload_limit(), kDefaultUploadLimit);
    // No file: the site serves localhost alone.
    const SiteSettings no_file = read_site_settings();

    // One file serves all three readers, and its two HOST lines separate them: read_config_file
    // ends up with the last, news.example.com, while read_site_settings keeps both in order.
    dir.write("zenmar.txt", "HOST mail.example.com\nBGCOLOR white\nUPLOADLIMIT 4096\n"
                            "EXTRACTLIFETIME 5\nHOST news.example.com\n");
    RunOptions settings;
    read_config_file(settings);
    const std::uint64_t limit = configured_upload_limit();
    const SiteSettings site = read_site_settings();
    // Replaces the earlier file. A file that exists but has no HOST line must lead to localhost
    // just as an absent one does.
    dir.write("zenmar.txt", "TITLE no host\n");
    const SiteSettings without_hosts = read_site_settings();
    // All reads are done by now, so the checks below work on saved results and do not depend on
    // the directory.
    std::filesystem::current_path(before);
    expect_look(look_of(settings), {{"host", "news.example.com"}, {"bgcolor", " bgcolor=\"white\""},
                                    {"upload_limit", "4096"}});
    EXPECT_EQ(limit, 4096u);
    EXPECT_EQ(no_file.hosts, std::vector<std::string>{"localhost"});
    EXPECT_EQ(no_file.extract_lifetime, kDefaultExtractLifetime);
    // The parentheses keep the comma between the two hosts from splitting the macro's argument;
    // the one-element lists need none.
    EXPECT_EQ(site.hosts, (std::vector<std::string>{"mail.example.com", "news.example.com"}));
    EXPECT_EQ(site.extract_lifetime, 5);
    EXPECT_EQ(without_hosts.hosts, std::vector<std::string>{"localhost"});
}

}  // namespace
