"""Mail and news over TLS against the real servers (postfix on 465 and 587, dovecot on 995 and
with STLS, nnrpd on 563 and with STARTTLS), every run trusting the throwaway authority of
servers/certs.sh with -cafile:; and the runs that must stop before anything private is sent,
shown against a fake server that records every byte (fake_tls_server.py).

The runs name the servers by their host name (from /etc/hosts), as a user would: the
certificate must be for that name. scenarios.py runs these with the others.
"""

import os
import re

from e2e_support import (TOKEN, check, clear_extraction_dir, extraction_dir, find_article,
                         fresh_mailboxes, mailbox_count, mailbox_messages, run_zenmar,
                         wait_for_messages)
from fake_tls_server import FakeServer

# The Received line postfix writes for a message that came over TLS.
TLS_RECEIVED = re.compile(rb"\(using TLSv1\.[23] with cipher [^)]+\)")


class LogMark:
    """What a server's log gained since the mark was made."""

    def __init__(self, cfg, name):
        self.cfg, self.name = cfg, name
        self.start = len(cfg.log(name))

    def since(self):
        return self.cfg.log(self.name)[self.start:]


def tls_args(cfg, *more):
    return [f"-host:{cfg.mail_host}", f"-cafile:{cfg.ca_file}", *more]


def received_lines(message):
    """The Received header of a raw message, unfolded."""
    head = message.split(b"\n\n", 1)[0]
    return re.sub(rb"\n[ \t]+", b" ", head)


def read_and_extract(cfg, work, how, port_args, file_name, data, subject):
    """Reads user 1's mailbox over TLS (`how` is -tls or -starttls), extracts, and checks that
    the file came back and that dovecot saw the login inside TLS."""
    clear_extraction_dir(cfg.user1)
    mark = LogMark(cfg, "dovecot")
    read = run_zenmar(cfg, tls_args(cfg, how, *port_args, f"-user:{cfg.user1}",
                                    f"-pass:{cfg.pass1}", "-extract"), work)
    check(read.code == 0, f"reader {how} exit code {read.code}", read.output)
    for line in ("There are: 1 messages waiting", f"1. Subject: {subject}",
                 f"Attachment: {file_name}"):
        check(line in read.lines(), f"reader {how}: no line {line!r}", read.output)
    with open(os.path.join(extraction_dir(cfg.user1), file_name), "rb") as f:
        got = f.read()
    check(got == data, f"reader {how}: {file_name} came back as {len(got)} bytes, not {len(data)}")
    logins = [line for line in mark.since().splitlines()
              if "Login: user=<" + cfg.user1 + ">" in line]
    check(logins and all(", TLS" in line for line in logins),
          f"reader {how}: dovecot's login lines {logins}")


def send_with_attachment(cfg, work, args, to_user, subject):
    """Sends a binary file to `to_user`; (file name, its bytes)."""
    data = bytes(range(256)) * 16 + os.urandom(4000) + b"\r\n.\r\n\x00"
    with open(os.path.join(work, "figures.bin"), "wb") as f:
        f.write(data)
    sent = run_zenmar(cfg, [*args, f"-from:{cfg.address(cfg.user2)}",
                            f"-to:{cfg.address(to_user)}", f"-s:{subject}",
                            "-msg:The figures, over TLS.", "-a:figures.bin"], work)
    check(sent.code == 0, f"send exit code {sent.code}", sent.output)
    check(any(line.startswith("Sent ") and "(with 1 attachments)" in line
              for line in sent.lines()), "no report line", sent.output)
    return "figures.bin", data


def tls_send_465_read_995_and_stls(cfg, work):
    """A file sent over 465 (-tls, no login: loopback may send there) arrives over TLS, and
    comes back byte for byte over POP3S (995, the -tls default) and over STLS on 110."""
    fresh_mailboxes(cfg)
    subject = f"Over implicit TLS {TOKEN}"
    # No -port: -tls makes SMTP go to 465 and POP3 to 995.
    name, data = send_with_attachment(cfg, work, tls_args(cfg, "-tls"), cfg.user1, subject)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")
    arrived = mailbox_messages(cfg, cfg.user1, cfg.pass1)[0]
    check(TLS_RECEIVED.search(received_lines(arrived)),
          f"postfix did not take the message over TLS: {received_lines(arrived)[:800]!r}")

    read_and_extract(cfg, work, "-tls", [], name, data, subject)
    read_and_extract(cfg, work, "-starttls", ["-port:110"], name, data, subject)


def tls_submission_587_with_login(cfg, work):
    """A file sent on 587 after STARTTLS and AUTH arrives, sent as
    the logged-in user; a wrong password gets 535 and the run ends without sending the message."""
    fresh_mailboxes(cfg)
    subject = f"Submitted {TOKEN}"
    mark = LogMark(cfg, "postfix")
    # No -port: -starttls makes SMTP go to 587.
    login = [f"-login:{cfg.user2}", f"-pass:{cfg.pass2}"]
    name, data = send_with_attachment(cfg, work, tls_args(cfg, "-starttls", *login), cfg.user1,
                                      subject)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")
    head = received_lines(mailbox_messages(cfg, cfg.user1, cfg.pass1)[0])
    check(TLS_RECEIVED.search(head), f"not received over TLS: {head[:800]!r}")
    check(f"(Authenticated sender: {cfg.user2})".encode() in head, f"no login: {head[:800]!r}")
    check(f"sasl_username={cfg.user2}" in mark.since(), "postfix logged no login")
    read_and_extract(cfg, work, "-tls", [], name, data, subject)

    fresh_mailboxes(cfg)
    wrong = run_zenmar(cfg, tls_args(cfg, "-starttls", f"-login:{cfg.user2}", "-pass:not-it",
                                     f"-from:{cfg.address(cfg.user2)}",
                                     f"-to:{cfg.address(cfg.user1)}", f"-s:Refused {TOKEN}",
                                     "-msg:never sent"), work)
    check(wrong.code == 1, f"wrong password: exit code {wrong.code}", wrong.output)
    check("535" in wrong.output, "wrong password: no 535 in the output", wrong.output)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1, timeout=3) == 0,
          "a message sent with a wrong password arrived")


def tls_news_with_authinfo(cfg, work):
    """Posts with AUTHINFO over NNTPS (563, the -tls default) and after STARTTLS on the port
    that asks for a login; both articles are stored."""
    for how, port_args in (("-tls", []), ("-starttls", [f"-port:{cfg.nntp_auth_port}"])):
        subject = f"News {how} {TOKEN}"
        post = run_zenmar(cfg, [f"-host:{cfg.news_host}", f"-cafile:{cfg.ca_file}", how,
                                *port_args, "-news", "-from:poster@zenmar.test", f"-to:{cfg.group}",
                                f"-s:{subject}", "-msg:Posted over TLS.",
                                f"-user:{cfg.news_user}", f"-pass:{cfg.news_pass}"], work)
        check(post.code == 0, f"post {how}: exit code {post.code}", post.output)
        check(find_article(cfg.nntp_port, cfg.group, subject) is not None,
              f"post {how}: no article with the subject {subject!r}")


def tls_relay(cfg, work):
    """The reader on 995 forwards through the relay, which takes the same -tls (465)."""
    fresh_mailboxes(cfg)
    subject = f"Relay over TLS {TOKEN}"
    sent = run_zenmar(cfg, tls_args(cfg, "-tls", f"-from:{cfg.address(cfg.user1)}",
                                    f"-to:{cfg.address(cfg.user1)}", f"-s:{subject}",
                                    "-msg:relay me"), work)
    check(sent.code == 0, f"send exit code {sent.code}", sent.output)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")
    mark = LogMark(cfg, "postfix")
    relay = run_zenmar(cfg, tls_args(cfg, "-tls", f"-user:{cfg.user1}", f"-pass:{cfg.pass1}",
                                     f"-relay:{cfg.mail_host}", f"-to:{cfg.address(cfg.user2)}"),
                       work)
    check(relay.code == 0, f"relay exit code {relay.code}", relay.output)
    check(wait_for_messages(cfg, cfg.user2, cfg.pass2, 1) == 1, "nothing reached user 2")
    head = received_lines(mailbox_messages(cfg, cfg.user2, cfg.pass2)[0])
    check(TLS_RECEIVED.search(head), f"the relay's copy came without TLS: {head[:800]!r}")
    check("postfix/smtps/" in mark.since(), "the relay did not use the implicit TLS port")


# ---------------------------------------------------------------------------------------------
# Refusals: each run must end with the TLS line and exit code 1, and the server must have seen
# nothing but the commands that lead to TLS: no login, address, subject or text.

SECRETS = ("zmsecret", "sender@zenmar.test", "rcpt@zenmar.test", "Secret subject", "secret text")
SENDER_ARGS = ["-from:sender@zenmar.test", "-to:rcpt@zenmar.test", "-s:Secret subject",
               "-msg:secret text"]
READER_ARGS = ["-user:zmsecret", "-pass:zmsecret"]
LEADING_TO_TLS = {"EHLO", "HELO", "STARTTLS", "CAPA", "STLS", "QUIT"}


def run_against_fake(cfg, work, server, protocol, how, more=()):
    args = [f"-host:{cfg.mail_host}", f"-port:{server.port}", f"-cafile:{cfg.ca_file}", how,
            *(SENDER_ARGS if protocol == "smtp" else READER_ARGS), *more]
    return run_zenmar(cfg, args, work, timeout=60)


def check_nothing_private(server, what):
    seen = server.seen()
    verbs = {line.split(b" ", 1)[0].decode("latin-1").upper()
             for line in seen.split(b"\r\n") if line}
    check(verbs <= LEADING_TO_TLS, f"{what}: the server got {seen!r}")
    for secret in SECRETS:
        check(secret.encode() not in seen, f"{what}: the server got {secret!r}: {seen!r}")


def tls_refusals_send_nothing(cfg, work):
    """A certificate for another name, of an untrusted authority or expired, and a server that
    offers no STARTTLS / STLS: the run stops with its TLS line before anything private. The same
    fake server with the right certificate takes the run (the refusals are the checks')."""
    host = cfg.mail_host
    for what, protocol, offers, cert, how, reason in (
            ("another name", "smtp", "starttls", "other-name", "-starttls",
             f"certificate name mismatch (the certificate is not for {host})"),
            ("another name", "pop3", "implicit", "other-name", "-tls",
             f"certificate name mismatch (the certificate is not for {host})"),
            ("untrusted authority", "pop3", "implicit", "untrusted", "-tls",
             "certificate not trusted ("),
            ("untrusted authority", "smtp", "starttls", "untrusted", "-starttls",
             "certificate not trusted ("),
            ("expired", "smtp", "implicit", "expired", "-tls", "certificate expired"),
            ("expired", "pop3", "starttls", "expired", "-starttls", "certificate expired"),
            ("no STARTTLS", "smtp", "none", "server", "-starttls",
             "the server does not offer STARTTLS"),
            ("no STLS", "pop3", "none", "server", "-starttls", "the server does not offer STLS")):
        label = f"{protocol} {how}, {what}"
        with FakeServer(protocol, offers, cfg.cert(cert)) as server:
            run = run_against_fake(cfg, work, server, protocol, how)
        check(run.code == 1, f"{label}: exit code {run.code}", run.output)
        check(run.lines()[0].startswith(f"Could not start TLS with {host}: {reason}"),
              f"{label}: first line", run.output)
        check_nothing_private(server, label)

    for protocol, offers, how in (("smtp", "starttls", "-starttls"), ("pop3", "implicit", "-tls")):
        with FakeServer(protocol, offers, cfg.cert("server")) as server:
            run = run_against_fake(cfg, work, server, protocol, how)
        check(run.code == 0, f"{protocol} {how} with the right certificate: exit code {run.code}",
              run.output)
        check(server.handshakes == 1, f"{protocol} {how}: {server.handshakes} handshakes")
        private = b"Secret subject" if protocol == "smtp" else b"PASS zmsecret"
        check(private in server.seen(), f"{protocol} {how}: {server.seen()!r}")


def tls_cleartext_login_refused(cfg, work):
    """A server that offers AUTH without TLS gets no login unless the
    run says -plainauth."""
    login = ["-login:zmsecret", "-pass:zmsecret"]
    with FakeServer("smtp", "none", cfg.cert("server"), offer_auth=True) as server:
        run = run_zenmar(cfg, [f"-host:{cfg.mail_host}", f"-port:{server.port}", *login,
                               *SENDER_ARGS], work, timeout=60)
    check(run.code == 1, f"without -plainauth: exit code {run.code}", run.output)
    check_nothing_private(server, "without -plainauth")

    with FakeServer("smtp", "none", cfg.cert("server"), offer_auth=True) as server:
        run = run_zenmar(cfg, [f"-host:{cfg.mail_host}", f"-port:{server.port}", *login,
                               "-plainauth", *SENDER_ARGS], work, timeout=60)
    check(run.code == 0, f"with -plainauth: exit code {run.code}", run.output)
    check(b"\r\nAUTH " in server.seen(), f"with -plainauth: no AUTH: {server.seen()!r}")


SCENARIOS = [tls_send_465_read_995_and_stls, tls_submission_587_with_login, tls_news_with_authinfo,
             tls_relay, tls_refusals_send_nothing, tls_cleartext_login_refused]
