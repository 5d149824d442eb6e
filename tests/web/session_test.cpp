// The web sessions: the stored record, its encryption, the store on disk, and the decision
// whether a request may do what it asks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "web/session_crypto.h"
#include "web/session_record.h"
#include "web/session_store.h"
#include "web/web_access.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The record the tests below store and read back. The password is built in two steps because
// assigning a literal stops at its first zero byte: the first step leaves the 5 bytes "p:w\n2",
// and the append, given its length of 5, adds the zero and "tail", making 10. The colon, the line
// end and the digit are the characters the stored form itself uses between fields, so a decoder
// that searched for separators instead of counting bytes would split this password wrongly.
SessionRecord sample_record() {
    SessionRecord r;
    r.user = "ann";
    r.password = "p:w\n2\0x";
    r.password += std::string("\0tail", 5);  // any byte, 0 and line ends included
    r.host = "mail.example";
    r.token = std::string(64, 'a');
    r.last_used = 1700000000;
    return r;
}

TEST(SessionRecord, TextFormRoundTripsAndRefusesAnythingElse) {
    const SessionRecord r = sample_record();
    const std::string text = encode_session(r);
    std::optional<SessionRecord> back = decode_session(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, r.user);
    EXPECT_EQ(back->password, r.password);
    EXPECT_EQ(back->host, r.host);
    EXPECT_EQ(back->token, r.token);
    EXPECT_EQ(back->last_used, r.last_used);

    // Each text breaks one rule of a form that has a header line and then five fields, each
    // written as length, colon, bytes and line end. The header with its line end is 17 bytes,
    // which is why substr(17) swaps only the version. In "4:ann\n0:" the count of 4 takes in the
    // line end, so a 0 stands where the field should close. The 20-digit length is beyond 64 bits.
    // In the cases about the last use the length is right, so only the number's own form can be
    // the reason for refusal.
    const std::string bad[] = {
        "",
        text.substr(0, text.size() - 1),              // cut short
        text + "x",                                   // trailing bytes
        "zenmar-session 2\n" + text.substr(17),       // another version
        "zenmar-session 1\n3:ann\n",                  // fields missing
        "zenmar-session 1\n4:ann\n0:\n0:\n0:\n1:0\n", // a length beyond its field
        "zenmar-session 1\n99999999999999999999:a\n", // a length that does not fit
        "zenmar-session 1\n-1:a\n0:\n0:\n0:\n1:0\n",
        "zenmar-session 1\n0:\n0:\n0:\n0:\n2:1x\n",   // last use not a number
        "zenmar-session 1\n0:\n0:\n0:\n0:\n0:\n",     // last use empty
        // Numbers only as they are written: one text per record.
        "zenmar-session 1\n03:ann\n0:\n0:\n0:\n1:0\n",
        "zenmar-session 1\n0:\n0:\n0:\n0:\n3:012\n",
        "zenmar-session 1\n0:\n0:\n0:\n0:\n2:-0\n",
    };
    for (const std::string& text_case : bad) EXPECT_FALSE(decode_session(text_case)) << text_case;
}

// The limit itself already counts as expired: with an idle time of 600 and a last use at 1000,
// 1599 is still good (599 seconds) and 1600 is not. A last use in the future, 1000 seen at 999,
// expires too; otherwise a clock set back would stretch a session's life.
TEST(SessionRecord, ExpiresAfterTheIdleTimeOrWithAClockSetBack) {
    struct {
        std::int64_t last, now, idle;
        bool expired;
    } cases[] = {
        {1000, 1000, 600, false}, {1000, 1599, 600, false}, {1000, 1600, 600, true},
        {1000, 999, 600, true},   {1000, 100000, 600, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session_expired(c.last, c.now, c.idle), c.expired) << c.last << " " << c.now;
}

// The third argument is the context: it has to be the same for sealing and opening, which ties a
// sealed text to its place.
TEST(SessionCrypto, SealedTextOpensOnlyWithItsKeyAndContextUntouched) {
    const std::string key(kSessionKeyBytes, 'k');
    const std::string other_key(kSessionKeyBytes, 'K');
    const std::string plain = "zenmar-session 1\nsecret";
    std::optional<std::string> sealed = seal_text(key, plain, "name");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->find("secret"), std::string::npos);
    EXPECT_EQ(open_sealed_text(key, *sealed, "name"), plain);
    // A fresh nonce each time: the same text never seals to the same bytes.
    EXPECT_NE(seal_text(key, plain, "name"), sealed);

    // From here each call changes one thing and keeps the rest right: the key, the context, the
    // length of the text, the length of the key. All of them answer with an empty optional, so a
    // caller learns that opening failed but not why.
    EXPECT_FALSE(open_sealed_text(other_key, *sealed, "name"));
    EXPECT_FALSE(open_sealed_text(key, *sealed, "other name"));
    EXPECT_FALSE(open_sealed_text(key, sealed->substr(0, 20), "name"));
    EXPECT_FALSE(open_sealed_text("short key", *sealed, "name"));
    // One bit is flipped in each byte in turn, so whatever the sealed text carries besides the
    // encrypted words is covered as well as the words themselves.
    for (std::size_t at = 0; at < sealed->size(); ++at) {
        std::string tampered = *sealed;
        tampered[at] = static_cast<char>(tampered[at] ^ 1);
        EXPECT_FALSE(open_sealed_text(key, tampered, "name")) << at;
    }
    EXPECT_FALSE(seal_text("short key", plain, "name"));
}

TEST(SessionCrypto, HashesAndComparisons) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The length of 3 is given because the text starts with a zero byte; from the literal alone
    // the string would be empty. Each byte becomes two lower-case digits, leading zero kept.
    EXPECT_EQ(hex_text(std::string("\x00\xff\x10", 3)), "00ff10");
    EXPECT_TRUE(same_secret("token", "token"));
    EXPECT_FALSE(same_secret("token", "tokem"));
    EXPECT_FALSE(same_secret("token", "token2"));
    EXPECT_FALSE(same_secret("", "x"));
}

// The permission bits of the path itself: lstat does not follow a symbolic link. A path that
// cannot be examined gives -1, which equals no mode, so a missing file fails the comparison
// instead of passing by chance.
int mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Time is passed in as a number, so the idle limit of 600 seconds is tested without waiting.
TEST(SessionStore, KeepsSessionsPrivateEncryptedAndUntilTheyExpire) {
    TempDir data;
    const std::int64_t now = 1700000000;
    SessionStore store(data.path(), 600);
    ASSERT_TRUE(store.open());
    const std::string directory = data.path() + "/zenmar.sessions";
    EXPECT_EQ(mode_of(directory), 0700);
    EXPECT_EQ(mode_of(directory + "/key"), 0600);

    const std::optional<std::string> id = SessionStore::new_id();
    ASSERT_TRUE(id && is_session_id(*id));
    SessionRecord record = sample_record();
    record.last_used = now;
    ASSERT_TRUE(store.save(*id, record));

    // Stored under the hash of the identifier, with nothing of the login in the clear.
    const std::string file = directory + "/" + sha256_hex(*id);
    EXPECT_EQ(mode_of(file), 0600);
    const std::string stored = testing_support::read_file(file);
    EXPECT_EQ(stored.find("ann"), std::string::npos);
    EXPECT_EQ(stored.find("p:w"), std::string::npos);
    // The identifier is never a file name, so a listing of the directory gives no one a session.
    // The reverse is tried further down: the file's name, handed to load as an identifier, finds
    // nothing.
    EXPECT_FALSE(fs::exists(directory + "/" + *id));

    // A second store of the same installation (the next request) reads it with the same key.
    SessionStore next(data.path(), 600);
    ASSERT_TRUE(next.open());
    // One second inside the limit. Loading does not move the stored last use: if it did, the load
    // at now + 600 below would come one second after this one and still succeed.
    std::optional<SessionRecord> loaded = next.load(*id, now + 599);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->password, record.password);

    // Unknown, malformed or path-like identifiers find nothing.
    for (const std::string& other : {std::string(64, '0'), std::string("../key"), std::string(""),
                                     id->substr(0, 63) + "G", sha256_hex(*id)})
        EXPECT_FALSE(next.load(other, now)) << other;

    // After the idle time the session is gone, file and all.
    EXPECT_FALSE(next.load(*id, now + 600));
    EXPECT_FALSE(fs::exists(file));
}

// Four sessions that differ in one respect each, so that what is left at the end shows which rule
// removed what.
TEST(SessionStore, RemovesEndedExpiredAndDamagedSessions) {
    TempDir data;
    const std::int64_t now = 1700000000;
    SessionStore store(data.path(), 600);
    ASSERT_TRUE(store.open());
    SessionRecord record = sample_record();
    const std::string live = *SessionStore::new_id(), old = *SessionStore::new_id(),
                      damaged = *SessionStore::new_id(), ended = *SessionStore::new_id();
    record.last_used = now;
    store.save(live, record);
    store.save(damaged, record);
    store.save(ended, record);
    // 601 seconds idle against a limit of 600; the record is changed only now, after the three
    // sessions above were saved with the current time.
    record.last_used = now - 601;
    store.save(old, record);
    const std::string directory = data.path() + "/zenmar.sessions/";
    // Plain text in place of sealed bytes. The mode is set to 0600 afterwards, so it is the
    // contents alone that make this file damaged.
    testing_support::write_file(directory + sha256_hex(damaged), "not sealed");
    ::chmod((directory + sha256_hex(damaged)).c_str(), 0600);

    store.remove(ended);
    EXPECT_FALSE(fs::exists(directory + sha256_hex(ended)));
    store.remove_expired(now);
    EXPECT_TRUE(fs::exists(directory + sha256_hex(live)));
    EXPECT_FALSE(fs::exists(directory + sha256_hex(old)));
    EXPECT_FALSE(fs::exists(directory + sha256_hex(damaged)));
    // The key lies in the same directory as the sessions and is no session file. A sweep that took
    // it along would leave the live session impossible to open.
    EXPECT_TRUE(fs::exists(directory + "key"));
}

TEST(SessionStore, RefusesAKeyOrDirectoryOthersCouldRead) {
    TempDir data;
    const std::string directory = data.path() + "/zenmar.sessions";
    fs::create_directory(directory);
    ::chmod(directory.c_str(), 0700);
    // The key has the right length and the directory is private, which leaves the key's mode of
    // 0644 as the one thing to refuse.
    testing_support::write_file(directory + "/key", std::string(kSessionKeyBytes, 'k'));
    ::chmod((directory + "/key").c_str(), 0644);
    SessionStore store(data.path(), 600);
    EXPECT_FALSE(store.open());  // a key others can read is no secret: nothing is stored with it

    TempDir linked;
    fs::create_directory_symlink(directory, linked.path() + "/zenmar.sessions");
    SessionStore through_link(linked.path(), 600);
    EXPECT_FALSE(through_link.open());
}

TEST(WebAccess, DecidesByLoginMethodOriginAndToken) {
    const std::string own = "https://mail.example";
    struct Case {
        LoginSource login;
        const char* method;
        const char* origin;
        bool changes;
        bool token;
        Access expected;
    } cases[] = {
        // Reading needs a login of any kind, by any method.
        {LoginSource::none, "GET", "", false, false, Access::login_needed},
        {LoginSource::session, "GET", "", false, false, Access::granted},
        {LoginSource::basic, "GET", "", false, false, Access::granted},
        {LoginSource::given, "", "", false, false, Access::granted},
        // Changes come by POST only.
        {LoginSource::given, "GET", "", true, false, Access::not_post},
        {LoginSource::session, "GET", "", true, true, Access::not_post},
        {LoginSource::given, "", "", true, false, Access::not_post},
        {LoginSource::session, "post", "", true, true, Access::not_post},
        // An ambient login needs the token; a typed one is no forgery.
        {LoginSource::session, "POST", "", true, false, Access::bad_token},
        {LoginSource::basic, "POST", "", true, false, Access::bad_token},
        {LoginSource::session, "POST", "", true, true, Access::granted},
        {LoginSource::basic, "POST", "", true, true, Access::granted},
        {LoginSource::given, "POST", "", true, false, Access::granted},
        // Another site's page is refused before anything else; this site's own passes.
        {LoginSource::session, "POST", "https://evil.example", true, true, Access::foreign_origin},
        // A withheld origin names no site: the token decides.
        {LoginSource::session, "POST", "null", true, false, Access::bad_token},
        {LoginSource::session, "POST", "null", true, true, Access::granted},
        {LoginSource::given, "POST", "http://mail.example", true, false, Access::foreign_origin},
        {LoginSource::session, "POST", "https://mail.example", true, true, Access::granted},
        {LoginSource::none, "POST", "https://mail.example", true, false, Access::login_needed},
    };
    for (const Case& c : cases) {
        AccessFacts f;
        f.login = c.login;
        f.method = c.method;
        f.origin = c.origin;
        f.own_origin = own;
        f.changes_state = c.changes;
        f.token_matches = c.token;
        EXPECT_EQ(decide_access(f), c.expected)
            << static_cast<int>(c.login) << " " << c.method << " " << c.origin << " " << c.changes;
    }
    EXPECT_EQ(own_origin("mail.example:8443", true), "https://mail.example:8443");
    EXPECT_EQ(own_origin("mail.example", false), "http://mail.example");
    EXPECT_EQ(own_origin("", false), "");
}

// The name has to match from its first letter to the equals sign, so neither a longer name that
// ends with it nor one that begins with it counts. Space after a semicolon is optional and quotes
// around the value are dropped. A cookie that is absent and one with an empty value both give "",
// so a caller cannot tell them apart.
TEST(WebAccess, FindsTheSessionCookieByItsExactName) {
    struct {
        const char* header;
        const char* value;
    } cases[] = {
        {"zenmar_session=abc", "abc"},
        {"a=1; zenmar_session=abc; b=2", "abc"},
        {"a=1;zenmar_session=\"abc\"", "abc"},
        {"xzenmar_session=abc; zenmar_session_old=def", ""},
        {"zenmar_session", ""},
        {"", ""},
        {"zenmar_session=; zenmar_session=abc", ""},  // the first one counts
    };
    for (const auto& c : cases) EXPECT_EQ(cookie_value(c.header, "zenmar_session"), c.value) << c.header;
}

}  // namespace
