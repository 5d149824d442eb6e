"""Helpers for the end-to-end scenarios: running zenmar, and independent POP3 and NNTP clients
that look into the real servers started by servers/servers.sh (standard library only)."""

import base64
import http.client
import os
import poplib
import shutil
import socket
import stat
import subprocess
import time
import urllib.parse

HOST = "127.0.0.1"
# Every run gets subjects of its own: the news spool keeps the articles of earlier runs.
TOKEN = f"{int(time.time())}-{os.getpid()}"


class Config:
    """The names, passwords and ports of servers/env.sh, exported by run.sh."""

    def __init__(self, zenmar):
        e = os.environ
        self.zenmar = zenmar
        self.user1, self.pass1 = e["ZM_USER1"], e["ZM_PASS1"]
        self.user2, self.pass2 = e["ZM_USER2"], e["ZM_PASS2"]
        self.mail_domain = e["ZM_MAIL_DOMAIN"]
        self.news_user, self.news_pass = e["ZM_NEWS_USER"], e["ZM_NEWS_PASS"]
        self.group = e["ZM_GROUP"]
        self.smtp_port = int(e["ZM_SMTP_PORT"])
        self.pop3_port = int(e["ZM_POP3_PORT"])
        self.nntp_port = int(e["ZM_NNTP_PORT"])
        self.nntp_auth_port = int(e["ZM_NNTP_AUTH_PORT"])
        self.http_port = int(e["ZM_HTTP_PORT"])
        self.http_auth_port = int(e["ZM_HTTP_AUTH_PORT"])
        self.http_nginx_port = int(e["ZM_HTTP_NGINX_PORT"])
        self.http_apache_port = int(e["ZM_HTTP_APACHE_PORT"])
        self.mail_host, self.news_host = e["ZM_MAIL_HOST"], e["ZM_NEWS_HOST"]
        self.smtps_port = int(e["ZM_SMTPS_PORT"])
        self.submission_port = int(e["ZM_SUBMISSION_PORT"])
        self.pop3s_port = int(e["ZM_POP3S_PORT"])
        self.nntps_port = int(e["ZM_NNTPS_PORT"])
        self.tls_dir, self.ca_file = e["ZM_TLS_DIR"], e["ZM_CA_FILE"]
        self.log_dir = os.path.join(e["ZM_E2E_DIR"], "logs")

    def cert(self, name):
        """(certificate, key) of servers/certs.sh's NAME.pem and NAME.key."""
        return (os.path.join(self.tls_dir, name + ".pem"), os.path.join(self.tls_dir, name + ".key"))

    def log(self, name):
        """The text of a server's log (postfix, dovecot, nnrpd), "" when there is none."""
        try:
            with open(os.path.join(self.log_dir, name + ".log"), encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def address(self, user):
        return f"{user}@{self.mail_domain}"


class Failure(Exception):
    """A scenario check that did not hold; the text says what was expected and what came."""


def check(condition, what, output=None):
    if not condition:
        text = what
        if output is not None:
            text += "\n--- zenmar output ---\n" + output.rstrip("\n")
        raise Failure(text)


class Run:
    def __init__(self, args, code, output, error=""):
        self.args, self.code, self.output, self.error = args, code, output, error

    def lines(self):
        return self.output.split("\n")


def run_zenmar(cfg, args, cwd, stdin_data=None, timeout=120):
    """Runs zenmar as a user would; standard input is empty unless given. Standard output and
    standard error are kept apart (output, error)."""
    proc = subprocess.run(
        [cfg.zenmar] + list(args),
        cwd=cwd,
        input=stdin_data if stdin_data is not None else b"",
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        timeout=timeout,
    )
    return Run(args, proc.returncode, proc.stdout.decode("latin-1"),
               proc.stderr.decode("latin-1"))


# ---------------------------------------------------------------------------------------------
# POP3 look-ups through Python's own client, so that the checks do not rely on zenmar's reader.

def _pop(cfg, user, password):
    box = poplib.POP3(HOST, cfg.pop3_port, timeout=20)
    box.user(user)
    box.pass_(password)
    return box


def mailbox_messages(cfg, user, password):
    """Every message of the mailbox as bytes (lines joined with LF)."""
    box = _pop(cfg, user, password)
    try:
        count = box.stat()[0]
        return [b"\n".join(box.retr(i)[1]) + b"\n" for i in range(1, count + 1)]
    finally:
        box.quit()


def mailbox_count(cfg, user, password):
    box = _pop(cfg, user, password)
    try:
        return box.stat()[0]
    finally:
        box.quit()


def empty_mailbox(cfg, user, password):
    box = _pop(cfg, user, password)
    try:
        for i in range(1, box.stat()[0] + 1):
            box.dele(i)
    finally:
        box.quit()


def fresh_mailboxes(cfg):
    empty_mailbox(cfg, cfg.user1, cfg.pass1)
    empty_mailbox(cfg, cfg.user2, cfg.pass2)


def wait_for_messages(cfg, user, password, count, timeout=30.0):
    """Waits until postfix has delivered `count` messages (delivery runs after the SMTP reply)."""
    deadline = time.monotonic() + timeout
    while True:
        have = mailbox_count(cfg, user, password)
        if have >= count or time.monotonic() > deadline:
            return have
        time.sleep(0.2)


def header_value(message, name):
    """The first value of a header line of a raw message (bytes), or None."""
    head = message.split(b"\n\n", 1)[0]
    prefix = name.lower().encode() + b":"
    for line in head.split(b"\n"):
        if line.lower().startswith(prefix):
            return line[len(prefix):].strip().decode("latin-1")
    return None


def extraction_dir(user):
    """Where the reader puts the attachments of a command-line run: the running user's own tree,
    in XDG_RUNTIME_DIR when that is a directory of this user alone, else in the home directory."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/"):
        try:
            st = os.stat(runtime)
            if stat.S_ISDIR(st.st_mode) and st.st_uid == os.geteuid() and not st.st_mode & 0o022:
                return os.path.join(runtime, "zenmar.tmp", "~" + user)
        except OSError:
            pass
    home = os.environ.get("HOME", "")
    if home.startswith("/"):
        return os.path.join(home, ".zenmar.tmp", "~" + user)
    return os.path.join("/tmp", "zenmar.tmp", "~" + user)


def clear_extraction_dir(user):
    shutil.rmtree(extraction_dir(user), ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# NNTP look-ups over a plain socket.

class Nntp:
    def __init__(self, port, timeout=20):
        self.sock = socket.create_connection((HOST, port), timeout=timeout)
        self.file = self.sock.makefile("rb")
        self.greeting = self._line()

    def _line(self):
        line = self.file.readline()
        if not line:
            raise Failure("the news server closed the connection")
        return line.rstrip(b"\r\n").decode("latin-1")

    def command(self, text):
        self.sock.sendall(text.encode() + b"\r\n")
        return self._line()

    def block(self):
        """A multi-line answer up to the line holding a single dot, dot-stuffing removed."""
        lines = []
        while True:
            line = self._line()
            if line == ".":
                return lines
            lines.append(line[1:] if line.startswith("..") else line)

    def close(self):
        try:
            self.command("QUIT")
        finally:
            self.sock.close()


def find_article(port, group, subject):
    """The lines of the article of `group` whose Subject equals `subject`, or None."""
    news = Nntp(port)
    try:
        reply = news.command("GROUP " + group)
        check(reply.startswith("211 "), f"GROUP {group}: {reply}")
        _, _, low, high, _ = reply.split(" ", 4)
        for number in range(int(low), int(high) + 1):
            reply = news.command(f"ARTICLE {number}")
            if not reply.startswith("220 "):
                continue
            lines = news.block()
            head = lines[: lines.index("")] if "" in lines else lines
            if f"Subject: {subject}" in head:
                return lines
        return None
    finally:
        news.close()


# ---------------------------------------------------------------------------------------------
# HTTP requests to the web face.

class HttpAnswer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def header(self, name):
        return self.headers.get(name.lower(), "")


def http_request(port, method, target, headers=None, fields=None):
    """One request; `fields` (a dict) go as a URL-encoded form body. Header names of the answer
    are lower case; the body is decoded as latin-1, so that any bytes survive."""
    conn = http.client.HTTPConnection(HOST, port, timeout=60)
    headers = dict(headers or {})
    body = None
    if fields is not None:
        body = urllib.parse.urlencode(fields).encode()
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    try:
        conn.request(method, target, body=body, headers=headers)
        response = conn.getresponse()
        text = response.read().decode("latin-1")
        return HttpAnswer(response.status, {k.lower(): v for k, v in response.getheaders()}, text)
    finally:
        conn.close()


def basic_login(user, password):
    token = base64.b64encode(f"{user}:{password}".encode()).decode()
    return {"Authorization": "Basic " + token}
