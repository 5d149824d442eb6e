"""The scenarios run by both builds. Each takes a side (sides.Side), a scratch directory of its
own and the fake servers, runs zenmar as a user or a web server would, and returns what it saw:
a dict of artefacts (name -> bytes) to compare with the other build's after masking, and the
list of checks that failed on this side alone (files extracted that are not the files sent,
a message that does not carry its attachments)."""

import base64
import email.parser
import email.policy
import os

BINARY_NAME = "photo.bin"
# Every byte value, a CR LF pair, a dot line, NUL and Ctrl-Z: a file read or written in text
# mode, or cut at Ctrl-Z, comes out otherwise.
BINARY = bytes(range(256)) * 4 + b"\r\n.\r\n\x00\x1a\r\rtail\n"
TEXT_NAME = "Grüße.txt"
# UTF-8 text with lone LF, CR LF and a lone CR line end, a dot line and trailing blanks.
TEXT = "Grüße aus Köln\nzweite Zeile  \r\n.punkt\rletzte Zeile ohne Ende".encode()
USER, PASSWORD = "ann", "secret"


def _write(directory, name, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def _files_in(directory, leave_out=()):
    """name -> bytes of the plain files of a directory (none when it is missing)."""
    if not os.path.isdir(directory):
        return {}
    found = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if name not in leave_out and os.path.isfile(path):
            with open(path, "rb") as f:
                found[name] = f.read()
    return found


def _add_files(artefacts, label, files):
    artefacts[label + " names"] = "\n".join(files).encode()
    for name, data in files.items():
        artefacts[f"{label}/{name}"] = data


def _add_run(artefacts, label, run):
    artefacts[label + " stdout"] = run.output
    artefacts[label + " stderr"] = run.error
    artefacts[label + " exit"] = str(run.code).encode()


def _unstuffed(block):
    lines = block.split(b"\r\n")
    if lines[-2:] == [b".", b""]:
        lines = lines[:-2]
    return b"\r\n".join(line[1:] if line.startswith(b".") else line for line in lines) + b"\r\n"


def _attachments_check(block, expected, what, report):
    """The failed checks of a data block as received: each expected file attached under its
    name with its bytes, and the Content-Length announced and the count of the report line
    the length of the body (the line end that ends the data aside)."""
    data = _unstuffed(block)
    message = email.parser.BytesParser(policy=email.policy.default).parsebytes(data)
    found = {part.get_filename(): part.get_payload(decode=True)
             for part in message.iter_attachments()}
    problems = []
    body_length = len(data.partition(b"\r\n\r\n")[2]) - 2
    if message["Content-Length"] != str(body_length):
        problems.append(f"{what}: Content-Length {message['Content-Length']}, "
                        f"the body has {body_length} bytes")
    if f"Sent {body_length} bytes".encode() not in report:
        problems.append(f"{what}: the report line does not count {body_length} bytes")
    for name, data in expected.items():
        if name not in found:
            problems.append(f"{what}: no attachment named {name!r} (found {sorted(found)})")
        elif found[name] != data:
            problems.append(f"{what}: attachment {name!r} decodes to other bytes "
                            f"({len(found[name])} bytes, expected {len(data)})")
    return problems


# ---------------------------------------------------------------------------------------------

def send(side, scratch, servers):
    """A message with a binary and a text attachment (non-ASCII name) to the SMTP server."""
    smtp = servers["smtp"]
    _write(scratch, BINARY_NAME, BINARY)
    _write(scratch, TEXT_NAME, TEXT)
    smtp.reset()
    before = len(smtp.blocks)
    run = side.run(["-host:127.0.0.1", f"-port:{smtp.port}", "-from:Ann Example <ann@example.test>",
                    "-to:Bob Doe <bob@example.test>", "-cc:carol@example.test",
                    "-s:Quarterly report für Köln", "-msg:See the two files.",
                    f"-a:{BINARY_NAME}", f"-a:{TEXT_NAME}"], scratch)
    artefacts = {"smtp wire": smtp.seen()}
    _add_run(artefacts, "send", run)
    problems = [] if run.code == 0 else [f"exit code {run.code}: {run.error!r}"]
    if len(smtp.blocks) == before + 1:
        problems += _attachments_check(smtp.blocks[-1], {BINARY_NAME: BINARY, TEXT_NAME: TEXT},
                                       "the message sent", run.output)
    else:
        problems.append("the SMTP server received no message")
    return artefacts, problems


def news(side, scratch, servers):
    """A news article with the text file attached, posted to the NNTP server."""
    nntp = servers["nntp"]
    _write(scratch, TEXT_NAME, TEXT)
    nntp.reset()
    before = len(nntp.blocks)
    run = side.run(["-news", "-noarchive", "-host:127.0.0.1", f"-port:{nntp.port}",
                    "-from:ann@example.test", "-to:alt.test,alt.test.zenmar", "-s:Grüße",
                    "-msg:Hello, news.", f"-a:{TEXT_NAME}"], scratch)
    artefacts = {"nntp wire": nntp.seen()}
    _add_run(artefacts, "news", run)
    problems = [] if run.code == 0 else [f"exit code {run.code}: {run.error!r}"]
    if len(nntp.blocks) == before + 1:
        problems += _attachments_check(nntp.blocks[-1], {TEXT_NAME: TEXT}, "the article",
                                       run.output)
    else:
        problems.append("the NNTP server received no article")
    return artefacts, problems


def mailbox_messages():
    """The mailbox the POP3 server serves: a message with three attachments (binary, a text with
    a non-ASCII name, both base64, and a quoted-printable text with a lone LF), then a plain
    one."""

    def b64(data):
        text = base64.b64encode(data)
        return b"\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))

    first = b"\r\n".join([
        b"From: Bob Doe <bob@example.test>",
        b"To: Ann <ann@example.test>",
        b"Subject: =?utf-8?B?" + base64.b64encode("Grüße mit Anhang".encode()) + b"?=",
        b"Date: Sun, 18 Jan 1998 09:00:00 +0100",
        b"Message-ID: <fixed.1@example.test>",
        b"MIME-Version: 1.0",
        b'Content-Type: multipart/mixed; boundary="=-=fixed=-="',
        b"",
        b"--=-=fixed=-=",
        b"Content-Type: text/plain; charset=utf-8",
        b"Content-Transfer-Encoding: quoted-printable",
        b"",
        b"Hallo Ann, die Dateien f=C3=BCr K=C3=B6ln.",
        b".A line that starts with a dot.",
        b"--=-=fixed=-=",
        b"Content-Type: application/octet-stream; name=\"photo.bin\"",
        b"Content-Transfer-Encoding: base64",
        b"Content-Disposition: attachment; filename=\"photo.bin\"",
        b"",
        b64(BINARY),
        b"--=-=fixed=-=",
        b"Content-Type: text/plain; charset=utf-8; name*=utf-8''Gr%C3%BC%C3%9Fe.txt",
        b"Content-Transfer-Encoding: base64",
        b"Content-Disposition: attachment; filename*=utf-8''Gr%C3%BC%C3%9Fe.txt",
        b"",
        b64(TEXT),
        b"--=-=fixed=-=",
        b"Content-Type: text/plain; charset=us-ascii; name=\"notes.txt\"",
        b"Content-Transfer-Encoding: quoted-printable",
        b"",
        b"one=0Atwo",
        b"three =",
        b"continued",
        b"--=-=fixed=-=--",
        b"",
    ])
    second = b"\r\n".join([
        b"From: carol@example.test",
        b"To: ann@example.test",
        b"Subject: plain",
        b"Date: Mon, 19 Jan 1998 10:30:00 -0500",
        b"",
        b"Just text.",
        b"",
    ])
    return [first, second]


def read(side, scratch, servers):
    """The mailbox listed, message 1 shown with its attachments extracted into the extraction
    tree, the mailbox saved to a file with the attachments beside it, message 1 deleted."""
    pop3 = servers["pop3"]
    base = ["-host:127.0.0.1", f"-port:{pop3.port}", f"-user:{USER}", f"-pass:{PASSWORD}"]
    side.clear_extraction_dir(scratch, USER)
    pop3.reset()
    artefacts, problems = {}, []
    runs = [("list", []), ("show", ["-msg:1", "-extract"]),
            ("save", ["-file:saved.txt", "-extract"]), ("delete", ["-msg:1", "-rm"])]
    for label, extra in runs:
        run = side.run(base + extra, scratch)
        _add_run(artefacts, label, run)
        if run.code != 0:
            problems.append(f"{label}: exit code {run.code}: {run.error!r}")
    artefacts["pop3 wire"] = pop3.seen()
    tree = _files_in(side.extraction_dir(scratch, USER))
    side.clear_extraction_dir(scratch, USER)
    here = _files_in(scratch)
    _add_files(artefacts, "extraction tree", tree)
    _add_files(artefacts, "working directory", here)
    for label, files in (("extraction tree", tree), ("working directory", here)):
        for name, data in ((BINARY_NAME, BINARY), (TEXT_NAME, TEXT)):
            if files.get(name) != data:
                problems.append(f"{label}: {name} is "
                                + ("missing" if name not in files else "not the file sent"))
    return artefacts, problems


def _cgi_environment(side, data_dir, query):
    # As a web server sets it for GET /cgi-bin/zenmar.exe?QUERY (no arguments: the query in
    # QUERY_STRING, as lighttpd and IIS pass it).
    return {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET", "QUERY_STRING": query,
            "SCRIPT_NAME": "/cgi-bin/zenmar.exe", "SERVER_NAME": "localhost",
            "SERVER_PORT": "80", "SERVER_PROTOCOL": "HTTP/1.1", "REMOTE_ADDR": "127.0.0.1",
            "SERVER_SOFTWARE": "fake/1.0", "ZENMAR_PATH": side.path_text(data_dir)}


def cgi(side, scratch, servers):
    """Two web requests: the login page (no server needed), and a login with the query's
    credentials that lists the mailbox of the POP3 server on the standard port."""
    data_dir = os.path.join(scratch, "data")
    os.makedirs(data_dir, mode=0o700)
    # The site's configuration lies in the program's working directory (the cgi-bin directory
    # of a web server).
    _write(scratch, "zenmar.txt", b"HOST 127.0.0.1\r\n")
    artefacts, problems = {}, []
    login = side.run([], scratch, env=_cgi_environment(side, data_dir, "-cgi:-html&-br"))
    _add_run(artefacts, "login page", login)
    if b"zenmar_pass" not in login.output:
        problems.append("the login page has no password field")
    pop3 = servers.get("pop3-110")
    if pop3 is None:
        problems.append("port 110 of 127.0.0.1 is taken: the listing request was not run")
        return artefacts, problems
    pop3.reset()
    listing = side.run([], scratch, env=_cgi_environment(
        side, data_dir, f"-cgi:-host:127.0.0.1&-user:{USER}&-pass:{PASSWORD}&-html&-br"))
    _add_run(artefacts, "listing", listing)
    artefacts["pop3 wire (port 110)"] = pop3.seen()
    if listing.code != 0 or b"Set-Cookie: zenmar_session=" not in listing.output:
        problems.append(f"the listing opened no session (exit code {listing.code})")
    sessions = os.path.join(data_dir, "zenmar.sessions")
    names = sorted(os.listdir(sessions)) if os.path.isdir(sessions) else []
    # The session file is named by a digest of a random identifier: only the count compares.
    artefacts["session store"] = f"key: {'key' in names}, sessions: {len(names) - ('key' in names)}" \
        .encode()
    return artefacts, problems


SCENARIOS = {"send": send, "read": read, "news": news, "cgi": cgi}
