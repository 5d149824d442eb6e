// NntpClient: posts one article to an NNTP server: "POST" before the message writer, the
// "X-no-archive" header line on request, and the "AUTHINFO" exchange whenever the server
// answers a command with "480".
#pragma once

#include <cstdint>

#include "net/mail_client.h"

class NntpClient : public MailClient {
public:
    NntpClient(std::int32_t use_mime, std::int32_t map_8bit);
    ~NntpClient() override;

    // Stores copies of the user name and password for "AUTHINFO" (either may be null).
    // Results: 1.
    int set_credentials(const char* user_name, const char* user_password);

    // Sends "POST\r\n", then the message writer with the same arguments (`to` holds the
    // newsgroups). Results: -1 without sending when from or to is missing or empty; the POST
    // reply's negative result; else the writer's result.
    int write_message(const char* from, const char* from_again, const char* to,
                      const char* subject, const char* text, std::int32_t length,
                      std::int32_t html, const char* content_base, const char* cc) override;

    // Sends "X-no-archive: yes\r\n" when `noarchive` is set, then "X-Mailer: ZENMAR\r\n".
    // Neither is echoed. Results: send_all's result for the X-Mailer line.
    int write_extra_headers() override;

    // MailClient read_reply; a refusal beginning with "480" starts the authentication:
    //   "AUTHINFO USER <user>\r\n"      (reply 0 or less is the result)
    //   "AUTHINFO PASS <password>\r\n"  only after a "381" reply (negative reply is the result)
    //   the command that drew the "480" again, from `command`; its reply is the result.
    // The trace shows the password line as "AUTHINFO PASS ****". Without stored credentials
    // nothing is sent and the "480" refusal stands (-1).
    // Results: 1, 0 closed, -1 refused or silent, other negatives socket errors.
    int read_reply() override;

    char* user = nullptr;
    char* password = nullptr;
    std::int32_t noarchive = 0;

private:
    int authenticate();
};
