/*
 * Tries one POP3 login with the job's own settings; an empty user name or password is refused
 * before any connection, and a refused login still quits.
 */
#include "web/mailbox_login.h"

#include "reader/pop3_client.h"

bool mailbox_login_accepted(const ReaderJob& job) {
    if (job.user.empty() || job.password.empty()) return false;
    Pop3Client client;
    client.limits = job.limits;
    client.tls = job.tls;
    if (client.connect(job.host.c_str(), job.service.c_str()) < 1) return false;
    const bool accepted = client.login(job.user.c_str(), job.password.c_str()) > 0;
    client.quit_and_close();
    return accepted;
}
