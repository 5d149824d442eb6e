#include "web/mailbox_login.h"

#include "reader/pop3_client.h"

bool mailbox_login_accepted(const std::string& host, const std::string& service,
                            const std::string& user, const std::string& password) {
    if (user.empty() || password.empty()) return false;
    Pop3Client client;
    if (client.connect(host.c_str(), service.c_str()) < 1) return false;
    const bool accepted = client.login(user.c_str(), password.c_str()) > 0;
    client.quit_and_close();
    return accepted;
}
