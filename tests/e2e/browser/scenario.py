"""The browser scenario of the end-to-end tests, run with the others of ../scenarios.py.

Usage (run.sh does this): scenario.py PROGRAM[,PROGRAM...] [NAME...]
Registers `web_mail_in_browser` after the scenarios of scenarios.py and runs them all, so that
its line and the closing "N passed, M failed" line come out like the others'.

The scenario puts a message with an attachment into user 1's mailbox by sending it with zenmar
through postfix, lets webmail.mjs walk the web pages in headless chromium (listing, message
page, attachment download, reply with an uploaded file, delete), and then checks with Python's
own POP3 client that the reply reached user 2 with the uploaded file intact.
"""

import email
import email.policy
import json
import os
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import scenarios  # noqa: E402
from e2e_support import (Failure, check, mailbox_count, mailbox_messages,  # noqa: E402
                         run_zenmar, wait_for_messages)

CHROMIUM = "/usr/bin/chromium"
SCRIPT = os.path.join(HERE, "webmail.mjs")
ARTIFACTS = os.path.join(os.path.dirname(HERE), "artifacts")
BROWSER_RUN_TIMEOUT = 200   # seconds; webmail.mjs ends itself after 150
STOP_GRACE = 15             # seconds between SIGTERM and SIGKILL of a browser run that hangs


def run_browser(settings, cwd):
    """(exit status, output) of webmail.mjs; a run that hangs is stopped, its browser closed."""
    node = shutil.which("node")
    check(node is not None, "node is not installed (bash tests/e2e/browser/install.sh)")
    env = dict(os.environ, NO_COLOR="1", PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD="1")
    env.pop("FORCE_COLOR", None)
    proc = subprocess.Popen([node, SCRIPT], cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        output, _ = proc.communicate(json.dumps(settings).encode(), timeout=BROWSER_RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        # SIGTERM lets the script close chromium itself; SIGKILL only if even that hangs.
        proc.send_signal(signal.SIGTERM)
        try:
            output, _ = proc.communicate(timeout=STOP_GRACE)
        except subprocess.TimeoutExpired:
            proc.kill()
            output, _ = proc.communicate()
        output = (output or b"") + f"\n(stopped after {BROWSER_RUN_TIMEOUT}s)".encode()
    return proc.returncode, output.decode("utf-8", "replace")


def message_parts(message):
    """(parsed message, decoded text of its unnamed text parts, {file name: decoded bytes})."""
    parsed = email.message_from_bytes(message, policy=email.policy.compat32)
    text, files = b"", {}
    for part in parsed.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if name:
            files[name] = part.get_payload(decode=True)
        elif part.get_content_type() == "text/plain":
            text += part.get_payload(decode=True) or b""
    return parsed, text, files


def web_mail_in_browser(cfg, work):
    """Chromium reads a message on the web pages, downloads its attachment, replies with an
    uploaded file and deletes it; the reply reaches user 2 with the file intact."""
    check(os.access(CHROMIUM, os.X_OK), f"{CHROMIUM} is missing (bash tests/e2e/browser/install.sh)")
    check(os.path.isfile(os.path.join(HERE, "node_modules", "playwright-core", "package.json")),
          "tests/e2e/browser/node_modules is missing (bash tests/e2e/browser/install.sh)")
    scenarios.fresh_mailboxes(cfg)

    subject = f"Browser visit {scenarios.TOKEN}"
    body_line = "Pictures of the garden are attached."
    chart = bytes(range(256)) * 8 + os.urandom(2500) + b"\r\n.\r\n\x00end"
    upload = b"\x89ZM\r\n\x1a\n" + os.urandom(1800) + bytes(range(255, -1, -1)) + b"\n.\n"
    chart_path = os.path.join(work, "garden.bin")
    upload_path = os.path.join(work, "answer-data.bin")
    with open(chart_path, "wb") as f:
        f.write(chart)
    with open(upload_path, "wb") as f:
        f.write(upload)

    sent = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.smtp_port}",
                            f"-from:{cfg.address(cfg.user2)}", f"-to:{cfg.address(cfg.user1)}",
                            f"-s:{subject}", f"-msg:{body_line}\nSecond line.\n",
                            "-a:garden.bin"], work)
    check(sent.code == 0, f"send exit code {sent.code}", sent.output)
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")

    reply_line = f"Thanks, the reply of {scenarios.TOKEN}."
    build = os.path.basename(os.path.dirname(cfg.zenmar))
    settings = {
        "baseUrl": f"http://127.0.0.1:{cfg.http_auth_port}",
        "entryPath": "/cgi-bin/zenmar.exe?-cgi:-host:127.0.0.1&-auth&-html&-br",
        "user": cfg.user1, "password": cfg.pass1,
        "subject": subject, "bodyLine": body_line,
        "attachmentName": "garden.bin", "attachmentFile": chart_path,
        "replyTo": cfg.address(cfg.user2), "replyLine": reply_line, "uploadFile": upload_path,
        "artifactsDir": os.path.join(ARTIFACTS, build),
    }
    status, output = run_browser(settings, work)
    os.makedirs(settings["artifactsDir"], exist_ok=True)
    with open(os.path.join(settings["artifactsDir"], "webmail.log"), "w") as f:
        f.write(output)
    if status != 0:
        raise Failure(f"the browser run failed (exit status {status})\n--- webmail.mjs ---\n"
                      + output.rstrip("\n"))

    check(mailbox_count(cfg, cfg.user1, cfg.pass1) == 0, "the deleted message is still there")
    check(wait_for_messages(cfg, cfg.user2, cfg.pass2, 1) == 1, "the reply did not reach user 2")
    reply = mailbox_messages(cfg, cfg.user2, cfg.pass2)[0]
    parsed, text, files = message_parts(reply)
    check(parsed["Subject"] == f"RE: {subject}", f"reply subject {parsed['Subject']!r}")
    check(cfg.address(cfg.user1) in (parsed["From"] or ""), f"reply sender {parsed['From']!r}")
    check(reply_line.encode() in text, f"the reply lacks its text: {text[:600]!r}")
    check("answer-data.bin" in files, f"the reply's attachments: {sorted(files)}")
    got = files["answer-data.bin"]
    check(got == upload, f"the uploaded file came back as {len(got or b'')} bytes, "
          f"{len(upload)} were uploaded")


if __name__ == "__main__":
    scenarios.scenario(web_mail_in_browser)
    sys.exit(scenarios.main())
