# Names, passwords and ports of the loopback test servers; sourced by servers.sh, the
# end-to-end runner and the demo. Every server listens on 127.0.0.1 only.

ZM_E2E_DIR=${ZM_E2E_DIR:-/tmp/zenmar-e2e}   # generated configuration, logs, pid files

ZM_DOMAIN=zenmar.test
ZM_MAIL_HOST=mail.$ZM_DOMAIN
ZM_NEWS_HOST=news.$ZM_DOMAIN

# Two local mail users with Maildirs (postfix delivers, dovecot serves them by POP3). The
# passwords hold no '-': in a web query a '-' starts the next option.
ZM_USER1=zmuser1
ZM_PASS1=zmpassone
ZM_USER2=zmuser2
ZM_PASS2=zmpasstwo
ZM_MAIL_DOMAIN=localhost                    # recipient addresses: zmuser1@localhost

# News poster accepted by the listener that demands AUTHINFO.
ZM_NEWS_USER=zmposter
ZM_NEWS_PASS=zmnewspass
ZM_GROUP=local.zenmar.test

ZM_SMTP_PORT=2525        # postfix, besides the standard port 25
ZM_POP3_PORT=1110        # dovecot, besides the standard port 110
ZM_NNTP_PORT=1119        # nnrpd: posting open to loopback clients (innd itself is on 119)
ZM_NNTP_AUTH_PORT=1120   # nnrpd: answers 480 until AUTHINFO USER/PASS
ZM_HTTP_PORT=8080        # lighttpd running build/zenmar as /cgi-bin/zenmar.exe, open
ZM_HTTP_AUTH_PORT=8081   # the same behind HTTP Basic authentication (the mailbox users)
ZM_HTTP_NGINX_PORT=8082  # nginx running the same program through fcgiwrap, open
ZM_HTTP_APACHE_PORT=8083 # Apache running the same program, open

# TLS: the servers' throwaway certificates (servers/certs.sh, made at every start) and ports.
# Every TLS run of the tests trusts the authority with -cafile:$ZM_CA_FILE.
ZM_TLS_DIR=$ZM_E2E_DIR/tls
ZM_CA_FILE=$ZM_TLS_DIR/ca.pem
ZM_SMTPS_PORT=465        # postfix, implicit TLS; logins offered, loopback may send without
ZM_SUBMISSION_PORT=587   # postfix, STARTTLS, then SMTP AUTH (dovecot checks it), then mail
ZM_POP3S_PORT=995        # dovecot, implicit TLS (110 and the high port offer STLS)
ZM_NNTPS_PORT=563        # nnrpd -S, implicit TLS, AUTHINFO first (the AUTHINFO port offers STARTTLS)
