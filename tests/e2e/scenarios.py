"""End-to-end scenarios: zenmar against real postfix, dovecot and INN on 127.0.0.1.

Usage: scenarios.py PROGRAM[,PROGRAM...] [NAME...]   (run.sh starts the servers and exports
their settings). Runs every scenario (or the named ones) with each build of zenmar in turn.
Prints one line per scenario and a closing "N passed, M failed" line; the exit status is 1
when a scenario failed.
"""

import os
import quopri
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import tls_scenarios
import web_scenarios
from e2e_support import (TOKEN, Config, Failure, check, clear_extraction_dir, extraction_dir,
                         find_article, fresh_mailboxes, header_value, mailbox_count,
                         mailbox_messages, run_zenmar, wait_for_messages)

DATE = r"\w{3} \w{3} \d{2} \d{2}:\d{2}:\d{2} \d{4}"

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = []


def scenario(fn):
    SCENARIOS.append(fn)
    return fn


def reader_args(cfg, user, password, *more):
    return ["-host:127.0.0.1", f"-port:{cfg.pop3_port}", f"-user:{user}", f"-pass:{password}",
            *more]


def expect_sent_line(run, to, attachments=0):
    with_part = f" \\(with {attachments} attachments\\) " if attachments else ""
    pattern = rf"Sent \d+ bytes {with_part}to '{re.escape(to)}' {DATE}"
    check(any(re.fullmatch(pattern, line) for line in run.lines()),
          f"no report line matching {pattern!r}", run.output)


# ---------------------------------------------------------------------------------------------

@scenario
def attachments_survive_smtp_and_pop3(cfg, work):
    """Binary and text attachments sent through postfix come back unchanged through dovecot."""
    fresh_mailboxes(cfg)
    clear_extraction_dir(cfg.user1)
    binary = bytes(range(256)) * 24 + os.urandom(3001) + b"\r\n.\r\n\x00\n.\n"
    text = (b"First line of the notes\n"
            b".a line that starts with a dot\n"
            b"a=b and 100% sure\n"
            b"caf\xe9 au lait\n"
            b"\n"
            b"last line\n")
    with open(os.path.join(work, "data.bin"), "wb") as f:
        f.write(binary)
    with open(os.path.join(work, "notes.txt"), "wb") as f:
        f.write(text)
    subject = f"Two attachments {TOKEN}"
    sent = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.smtp_port}",
                            f"-from:{cfg.address(cfg.user2)}", f"-to:{cfg.address(cfg.user1)}",
                            f"-s:{subject}", "-msg:Please find the files attached.",
                            "-a:data.bin", "-a:notes.txt"], work)
    check(sent.code == 0, f"send exit code {sent.code}", sent.output)
    expect_sent_line(sent, cfg.address(cfg.user1), attachments=2)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")

    read = run_zenmar(cfg, reader_args(cfg, cfg.user1, cfg.pass1, "-extract"), work)
    check(read.code == 0, f"reader exit code {read.code}", read.output)
    for line in ("There are: 1 messages waiting", f"1. Subject: {subject}",
                 f"From: {cfg.address(cfg.user2)}", f"To: {cfg.address(cfg.user1)}",
                 "Please find the files attached.",
                 "Attachment: data.bin", "Attachment: notes.txt"):
        check(line in read.lines(), f"reader output lacks the line {line!r}", read.output)

    folder = extraction_dir(cfg.user1)
    with open(os.path.join(folder, "data.bin"), "rb") as f:
        got = f.read()
    check(got == binary, f"data.bin differs: {len(got)} bytes extracted, {len(binary)} sent")
    with open(os.path.join(folder, "notes.txt"), "rb") as f:
        got = f.read()
    # A text attachment comes back exactly as sent: the line end before the closing
    # boundary line belongs to the boundary.
    check(got == text, f"notes.txt differs: {got!r}")


@scenario
def utf8_names_and_nested_parts_round_trip(cfg, work):
    """A UTF-8 subject, display name and file name sent by zenmar, and a message of nested parts
    as a mail client writes it, both through postfix and dovecot: the messages are well formed
    for Python's email package (CR LF lines of at most 998 octets, names encoded) and the reader
    shows the subjects decoded and extracts every file byte for byte under its own name."""
    import email
    import email.policy
    import smtplib
    from email.message import EmailMessage

    fresh_mailboxes(cfg)
    clear_extraction_dir(cfg.user1)
    pdf = b"%PDF-1.4\n" + os.urandom(5000) + b"\n%%EOF\n"
    pdf_name = "R\u00e9sum\u00e9 \u00e9t\u00e9 \u65e5\u672c.pdf"
    with open(os.path.join(work, pdf_name), "wb") as f:
        f.write(pdf)
    subject = f"Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u65e5\u672c {TOKEN}"
    sender = f"Jos\u00e9 P\u00e9rez <{cfg.address(cfg.user2)}>"
    sent = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.smtp_port}", f"-from:{sender}",
                            f"-to:{cfg.address(cfg.user1)}", f"-s:{subject}",
                            "-msg:Voil\u00e0 le fichier.", f"-a:{pdf_name}"], work)
    check(sent.code == 0, f"send exit code {sent.code}", sent.output)

    nested = EmailMessage()
    nested["From"] = cfg.address(cfg.user2)
    nested["To"] = cfg.address(cfg.user1)
    nested["Subject"] = f"Nested \u00e9l\u00e9ments {TOKEN}"
    nested.set_content("plain words\n")
    nested.add_alternative("<p>html words</p>\n", subtype="html")
    blob = os.urandom(70000)
    nested.add_attachment(blob, maintype="application", subtype="octet-stream",
                          filename="na\u00efve \u00bd.bin")
    inner = EmailMessage()
    inner["Subject"] = "carried"
    inner.set_content("carried text\n")
    nested.add_attachment(inner)
    with smtplib.SMTP("127.0.0.1", cfg.smtp_port, timeout=30) as smtp:
        smtp.send_message(nested)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 2) == 2, "the messages did not arrive")

    for raw in mailbox_messages(cfg, cfg.user1, cfg.pass1):
        longest = max(len(line) for line in raw.split(b"\n"))
        check(longest <= 998, f"a line of {longest} octets arrived")
        check(all(b < 128 for b in raw.split(b"\n\n", 1)[0]), "8-bit bytes in a header")
        parsed = email.message_from_bytes(raw, policy=email.policy.default)
        check(not [d for part in parsed.walk() for d in part.defects],
              f"Python's email found defects in {parsed['subject']!r}")

    read = run_zenmar(cfg, reader_args(cfg, cfg.user1, cfg.pass1, "-extract"), work)
    check(read.code == 0, f"reader exit code {read.code}", read.output)
    lines = [line.encode("latin-1").decode("utf-8", "replace") for line in read.lines()]
    # The rows are numbered in the order the messages were delivered.
    lines = [re.sub(r"^\d+\. ", "", line) for line in lines]
    for line in (f"Subject: {subject}", f"From: {sender}", "Voil\u00e0 le fichier.",
                 f"Attachment: {pdf_name}", f"Subject: Nested \u00e9l\u00e9ments {TOKEN}",
                 "plain words", "carried text", "Attachment: na\u00efve \u00bd.bin"):
        check(line in lines, f"reader output lacks the line {line!r}", read.output)
    check("<p>html words</p>" not in lines, "both alternatives shown", read.output)
    folder = extraction_dir(cfg.user1)
    for name, data in ((pdf_name, pdf), ("na\u00efve \u00bd.bin", blob)):
        with open(os.path.join(folder, name), "rb") as f:
            got = f.read()
        check(got == data, f"{name} differs: {len(got)} bytes extracted, {len(data)} sent")


@scenario
def import_batch_arrives_and_reader_deletes_it(cfg, work):
    """An import file of three messages reaches the mailbox; the reader's -rm empties it."""
    fresh_mailboxes(cfg)
    with open(os.path.join(work, "agenda.txt"), "wb") as f:
        f.write(b"1. coffee\n2. mail\n")
    to, sender = cfg.address(cfg.user2), cfg.address(cfg.user1)
    subjects = [f"Batch {TOKEN} item {n}" for n in (1, 2, 3)]
    batch = (f"Message:\nFrom: {sender}\nTo: {to}\nSubject: {subjects[0]}\nContents:\n"
             f"first body\n"
             f"Message:\nFrom: {sender}\nTo:    {to}\nSubject: {subjects[1]}\n"
             f"File Item: agenda.txt\nContents:\nsecond body\nwith two lines\n"
             f"Message:\nFrom: {sender}\nTo: {to}\nSubject: {subjects[2]}\nContents:\n"
             f"third body\n")
    with open(os.path.join(work, "batch.txt"), "w") as f:
        f.write(batch)
    sent = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.smtp_port}", "-import",
                            "-file:batch.txt"], work)
    check(sent.code == 0, f"import exit code {sent.code}", sent.output)
    reports = [line for line in sent.lines() if line.startswith("Sent ")]
    check(len(reports) == 3, f"{len(reports)} report lines, expected 3", sent.output)
    expect_sent_line(sent, to, attachments=1)

    check(wait_for_messages(cfg, cfg.user2, cfg.pass2, 3) == 3, "not all three messages arrived")
    arrived = mailbox_messages(cfg, cfg.user2, cfg.pass2)
    check(sorted(header_value(m, "Subject") for m in arrived) == subjects,
          f"subjects in the mailbox: {[header_value(m, 'Subject') for m in arrived]}")
    second = next(m for m in arrived if header_value(m, "Subject") == subjects[1])
    check(b'filename="agenda.txt"' in second, "the second message lacks its attachment")

    listing = run_zenmar(cfg, reader_args(cfg, cfg.user2, cfg.pass2, "-br"), work)
    check(listing.code == 0, f"listing exit code {listing.code}", listing.output)
    check("There are: 3 messages waiting" in listing.lines(), "count line", listing.output)
    for n, subject in enumerate(subjects, 1):
        check(f"{n}. Subject: {subject}" in listing.lines(),
              f"listing lacks message {n}", listing.output)

    removal = run_zenmar(cfg, reader_args(cfg, cfg.user2, cfg.pass2, "-rm", "-br"), work)
    check(removal.code == 0, f"-rm exit code {removal.code}", removal.output)
    check(removal.output == "Delete message #3\nDelete message #2\nDelete message #1\n",
          "deletion output", removal.output)
    check(mailbox_count(cfg, cfg.user2, cfg.pass2) == 0, "messages left after -rm")
    again = run_zenmar(cfg, reader_args(cfg, cfg.user2, cfg.pass2), work)
    check(again.output.startswith("There are: NO messages waiting\n"), "empty count", again.output)


@scenario
def relay_forwards_to_second_user(cfg, work):
    """On the standard ports: the reader forwards each message through postfix to user 2."""
    fresh_mailboxes(cfg)
    subject = f"Relay me {TOKEN}"
    # No -port: SMTP goes to the service "smtp" (25) and POP3 to "pop3" (110).
    sent = run_zenmar(cfg, ["-host:127.0.0.1", f"-from:{cfg.address(cfg.user1)}",
                            f"-to:{cfg.address(cfg.user1)}", f"-s:{subject}",
                            "-msg:first body line\nsecond body line\n"], work)
    check(sent.code == 0, f"send exit code {sent.code}", sent.output)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")

    relay = run_zenmar(cfg, ["-host:127.0.0.1", f"-user:{cfg.user1}", f"-pass:{cfg.pass1}",
                             "-relay:127.0.0.1", f"-to:{cfg.address(cfg.user2)}"], work)
    check(relay.code == 0, f"relay exit code {relay.code}", relay.output)
    check(f"1. Subject: {subject}" in relay.lines(), "relay listing", relay.output)
    expect_sent_line(relay, cfg.address(cfg.user2))

    check(wait_for_messages(cfg, cfg.user2, cfg.pass2, 1) == 1, "nothing reached user 2")
    copy = mailbox_messages(cfg, cfg.user2, cfg.pass2)[0]
    check(header_value(copy, "Subject") == subject, f"forwarded subject: {copy[:600]!r}")
    check(header_value(copy, "From") == cfg.address(cfg.user1), "forwarded From line")
    check(header_value(copy, "Delivered-To") == cfg.address(cfg.user2), "not delivered to user 2")
    check(mailbox_count(cfg, cfg.user1, cfg.pass1) == 1, "the original left user 1's mailbox")


@scenario
def news_post_open_server(cfg, work):
    """A post with -noarchive to a server that needs no login is stored in the group."""
    subject = f"Open post {TOKEN}"
    post = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.nntp_port}", "-news", "-noarchive",
                            "-from:Poster <poster@zenmar.test>", f"-to:{cfg.group}",
                            f"-s:{subject}", "-msg:An article.\n.dotted line\n"], work)
    check(post.code == 0, f"post exit code {post.code}", post.output)
    expect_sent_line(post, cfg.group)
    article = find_article(cfg.nntp_port, cfg.group, subject)
    check(article is not None, f"no article with the subject {subject!r} in {cfg.group}")
    head = article[: article.index("")]
    body = article[article.index("") + 1:]
    check("X-no-archive: yes" in head, f"X-no-archive line missing: {head}")
    check(any(line.startswith("Newsgroups: ") and cfg.group in line for line in head),
          f"Newsgroups line: {head}")
    check("Content-Transfer-Encoding: quoted-printable" in head, f"encoding line: {head}")
    text = quopri.decodestring("\n".join(body).encode()).decode("latin-1")
    check(text.startswith("An article.\n.dotted line\n"), f"article body: {body}")


@scenario
def news_post_with_authinfo(cfg, work):
    """A server that answers POST with 480 gets AUTHINFO USER/PASS and then the POST again."""
    subject = f"Authenticated post {TOKEN}"
    post = run_zenmar(cfg, ["-v", "-host:127.0.0.1", f"-port:{cfg.nntp_auth_port}", "-news",
                            "-from:poster@zenmar.test", f"-to:{cfg.group}", f"-s:{subject}",
                            "-msg:Posted after logging in.", f"-user:{cfg.news_user}",
                            f"-pass:{cfg.news_pass}"], work)
    check(post.code == 0, f"post exit code {post.code}", post.output)
    lines = post.lines()
    steps = ["POST", f"AUTHINFO USER {cfg.news_user}", "AUTHINFO PASS", "POST"]
    found = [line for line in lines if line.startswith(("POST", "AUTHINFO"))]
    check(len(found) == 4 and all(f.startswith(s) for f, s in zip(found, steps)),
          f"command order {found}", post.output)
    check(any(line.startswith("480 ") for line in lines), "no 480 reply seen", post.output)
    check(any(line.startswith("281 ") for line in lines), "login not accepted", post.output)
    check(cfg.news_pass not in post.output, "the trace shows the password", post.output)
    check(find_article(cfg.nntp_port, cfg.group, subject) is not None,
          f"no article with the subject {subject!r}")


@scenario
def news_post_with_wrong_password_is_refused(cfg, work):
    subject = f"Refused post {TOKEN}"
    post = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.nntp_auth_port}", "-news",
                            "-from:poster@zenmar.test", f"-to:{cfg.group}", f"-s:{subject}",
                            "-msg:never stored", f"-user:{cfg.news_user}", "-pass:not-it"], work)
    check(post.code == 1, f"exit code {post.code}", post.output)
    check(post.lines()[0] == "Could not send:  error= -1", "error line", post.output)
    check(post.lines()[1].startswith("Status: 481"), "status line", post.output)
    check(find_article(cfg.nntp_port, cfg.group, subject) is None, "the article was stored")


@scenario
def hosts_line_written_once(cfg, work):
    """However often the servers are installed, /etc/hosts names them on one line; a copy that
    earlier versions added goes."""
    servers = os.path.join(HERE, "servers", "servers.sh")
    with open("/etc/hosts", "a", encoding="utf-8") as f:
        f.write(f"127.0.0.1 {cfg.mail_host} {cfg.news_host} {os.environ['ZM_DOMAIN']}\n")
    for _ in range(2):
        done = subprocess.run(["bash", servers, "hosts"], capture_output=True, text=True)
        check(done.returncode == 0, f"servers.sh hosts: exit code {done.returncode}",
              done.stdout + done.stderr)
    with open("/etc/hosts", encoding="utf-8") as f:
        lines = [line for line in f if cfg.mail_host in line.split()]
    check(len(lines) == 1, f"{len(lines)} lines name {cfg.mail_host}", "".join(lines))


@scenario
def servers_refusals_are_reported(cfg, work):
    """A wrong POP3 password and an unknown SMTP recipient end the run with code 1."""
    login = run_zenmar(cfg, reader_args(cfg, cfg.user1, "wrong-password"), work)
    check(login.code == 1, f"login exit code {login.code}", login.output)
    check(login.output == "-ERR [AUTH] Authentication failed.\n\n", "login output", login.output)
    check(login.error == "zenmar: the server refused PASS: -ERR [AUTH] Authentication failed.\n",
          "login words", login.error)

    send = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.smtp_port}",
                            f"-from:{cfg.address(cfg.user1)}", "-to:nobody-here@localhost",
                            "-s:lost", "-msg:text"], work)
    check(send.code == 1, f"send exit code {send.code}", send.output)
    check(send.lines()[0] == "Could not send:  error= -1", "error line", send.output)
    check(send.lines()[1].startswith("Status: 550 "), "status line", send.output)
    check(send.error.startswith("zenmar: the server refused RCPT TO: <nobody-here@localhost>: 550 "),
          "send words", send.error)


# The web face's scenarios speak plain HTTP to lighttpd; they live in a file of their own.
scenario(web_scenarios.web_mailbox_through_lighttpd)
scenario(web_scenarios.web_refuses_forged_requests)
scenario(web_scenarios.web_site_under_each_server)
# Mail and news over TLS, with logins, and the runs that must stop before anything private.
for tls_scenario in tls_scenarios.SCENARIOS:
    scenario(tls_scenario)


# ---------------------------------------------------------------------------------------------

def use_as_cgi_program(program):
    """The web server runs the copy that servers.sh made at start; put this build there."""
    target = os.path.join(os.environ["ZM_E2E_DIR"], "www", "cgi-bin", "zenmar.exe")
    temporary = target + ".new"
    shutil.copy2(program, temporary)
    os.chmod(temporary, 0o755)
    os.replace(temporary, target)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    programs = [os.path.abspath(p) for p in sys.argv[1].split(",") if p]
    wanted = set(sys.argv[2:])
    passed = failed = 0
    all_started = time.monotonic()
    for program in programs:
        cfg = Config(program)
        label = f"[{os.path.basename(os.path.dirname(program))}] " if len(programs) > 1 else ""
        use_as_cgi_program(program)
        for fn in SCENARIOS:
            if wanted and fn.__name__ not in wanted:
                continue
            started = time.monotonic()
            with tempfile.TemporaryDirectory(prefix="zenmar-e2e-") as work:
                try:
                    fn(cfg, work)
                    status, detail = "PASS", ""
                except Failure as e:
                    status, detail = "FAIL", str(e)
                except Exception:  # a broken server or helper: report it like a failed check
                    status, detail = "FAIL", traceback.format_exc()
            seconds = time.monotonic() - started
            print(f"{status} {label}{fn.__name__} ({seconds:.1f}s)", flush=True)
            if detail:
                print("    " + detail.replace("\n", "\n    "), flush=True)
            if status == "PASS":
                passed += 1
            else:
                failed += 1
    print(f"scenarios took {time.monotonic() - all_started:.1f}s", flush=True)
    if failed:
        subprocess.run(["bash", os.path.join(HERE, "servers", "servers.sh"), "logs"])
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
