#!/usr/bin/env python3
"""Runs of the built program around large transfers, against loopback servers played here.

progress      the progress line of long transfers: shown on standard error when it is a
              terminal, never on standard output, and not at all when standard error is a pipe.
              A send of a 3 MB attachment and the retrieval of a 3 MB message, each run with
              standard error on a pseudo-terminal and on a pipe (standard output is a pipe both
              times and must be the same both times).
no-copy       a 100 MB attachment (a sparse file) is sent with TMPDIR pointing at an empty
              directory: nothing is written there, and no body file appears in /tmp.
signals       runs stopped by SIGTERM or SIGINT while they hold temporary files end by that
              signal and leave nothing behind: a message saved whole with -file: that spills
              past 1 MB into TMPDIR, and a web send whose upload is still arriving.

Usage: transfers.py PROGRAM progress|no-copy|signals
"""
import os
import pty
import shutil
import signal
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = os.path.abspath(sys.argv[1])
CHECK = sys.argv[2]
SIZE = 3 * 1024 * 1024


def serve(handler):
    """Listens on a free loopback port; every connection goes to handler(connection)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)

    def loop():
        while True:
            connection, _ = listener.accept()
            with connection:
                try:
                    handler(connection)
                except OSError:
                    pass

    threading.Thread(target=loop, daemon=True).start()
    return listener.getsockname()[1]


class Client:
    """What a client sends: command lines, and the data of a message."""

    def __init__(self, connection):
        self.connection = connection
        self.pending = b""

    def verbs(self):
        """The first word of each command line, in capitals, until the client goes."""
        while True:
            while b"\r\n" not in self.pending:
                data = self.connection.recv(65536)
                if not data:
                    return
                self.pending += data
            line, self.pending = self.pending.split(b"\r\n", 1)
            yield line.split(b" ")[0].upper()

    def skip_data(self):
        """Reads up to the end-of-data line. Results: False when the client went first."""
        data = b"\r\n" + self.pending
        while b"\r\n.\r\n" not in data:
            more = self.connection.recv(1 << 20)
            if not more:
                return False
            data = data[-4:] + more
        self.pending = data.split(b"\r\n.\r\n", 1)[1]
        return True


def smtp(connection):
    connection.sendall(b"220 ready\r\n")
    client = Client(connection)
    for verb in client.verbs():
        if verb == b"DATA":
            connection.sendall(b"354 go ahead\r\n")
            if not client.skip_data():
                return
            connection.sendall(b"250 queued\r\n")
        elif verb == b"QUIT":
            connection.sendall(b"221 bye\r\n")
            return
        else:
            connection.sendall(b"250 ok\r\n")


MESSAGE = (b"From: bob@example.com\r\nTo: ann@example.com\r\nSubject: Big\r\n\r\n" +
           b"".join(b"line %07d of a long message\r\n" % n for n in range(SIZE // 30)))


def pop3(stall):
    """A mailbox of one message. `stall`: only its first 2 MB arrive, then nothing more (its
    listed size is twice the message's)."""

    def handler(connection):
        connection.sendall(b"+OK ready\r\n")
        listed = 2 * len(MESSAGE) if stall else len(MESSAGE)
        for verb in Client(connection).verbs():
            if verb in (b"STAT", b"LIST"):
                connection.sendall(b"+OK 1 %d\r\n" % listed)
            elif verb == b"RETR" and stall:
                connection.sendall(b"+OK message follows\r\n" + MESSAGE[:2 * 1024 * 1024])
                connection.recv(1)  # until the client goes
                return
            elif verb == b"RETR":
                connection.sendall(b"+OK message follows\r\n" + MESSAGE + b".\r\n")
            elif verb == b"QUIT":
                connection.sendall(b"+OK bye\r\n")
                return
            else:
                connection.sendall(b"+OK\r\n")

    return handler


def run(args, cwd, terminal):
    """Runs the program; returns (exit code, standard output, what reached standard error)."""
    if not terminal:
        done = subprocess.run([PROGRAM] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        return done.returncode, done.stdout, done.stderr
    master, slave = pty.openpty()
    child = subprocess.Popen([PROGRAM] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    seen = []

    def read_terminal():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: the last writer of the terminal has gone
                return
            if not data:
                return
            seen.append(data)

    reader = threading.Thread(target=read_terminal)
    reader.start()
    out = child.stdout.read()
    code = child.wait(timeout=120)
    reader.join(timeout=10)
    os.close(master)
    return code, out, b"".join(seen)


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def expect_progress(label, shown, verb):
    # The terminal turns "\n" into "\r\n"; every line is rewritten in place with '\r'.
    text = shown.decode("ascii", "replace")
    check(re.search(r"\r%s  [0-9.]+ (KB|MB)" % verb, text) is not None,
          "%s: no progress line on the terminal: %r" % (label, text[:300]))
    check(re.search(r"\r%s  ([0-9.]+ MB) / \1  100%%  [0-9.]+ (B|KB|MB|GB)/s *\r?\n$" % verb,
                    text) is not None,
          "%s: the last line is not complete or does not end the line: %r" % (label, text[-300:]))


def compare_runs(label, args, work, verb, mask=lambda out: out):
    """Runs with standard error on a terminal and on a pipe: the progress line on the terminal,
    nothing on the pipe, the same standard output (after `mask`) both times."""
    code, out_terminal, shown = run(args, work, terminal=True)
    check(code == 0, "%s on a terminal: exit code %d" % (label, code))
    expect_progress(label, shown, verb)
    code, out_pipe, err_pipe = run(args, work, terminal=False)
    check(code == 0, "%s with a pipe: exit code %d" % (label, code))
    check(err_pipe == b"", "%s with a pipe: standard error %r" % (label, err_pipe[:200]))
    check(mask(out_terminal) == mask(out_pipe) and b"\r" not in out_terminal,
          "%s: standard output differs: %r / %r" % (label, out_terminal[:300], out_pipe[:300]))


def check_progress(work):
    attachment = os.path.join(work, "data.bin")
    with open(attachment, "wb") as f:
        f.write(os.urandom(SIZE))
    smtp_port = serve(smtp)
    send = ["-host:127.0.0.1", "-port:%d" % smtp_port, "-from:joe@example.com",
            "-to:ann@example.com", "-s:Big", "-msg:see the file", "-a:" + attachment]
    # The boundary, and with it the length, follows the clock.
    compare_runs("send", send, work, "sending",
                 lambda out: re.sub(rb"Sent [0-9]+ bytes (.*' ).*", rb"Sent N bytes \1DATE", out))
    pop3_port = serve(pop3(stall=False))
    compare_runs("retrieval", ["-host:127.0.0.1", "-port:%d" % pop3_port, "-user:ann",
                               "-pass:secret", "-file:saved.txt"], work, "receiving")


def check_no_copy(work):
    attachment = os.path.join(work, "big.bin")
    with open(attachment, "wb") as f:
        f.truncate(100 * 1024 * 1024)  # sparse: the test itself writes nothing either
    temp = os.path.join(work, "temp")
    os.mkdir(temp)
    # What appears in TMPDIR or as a body file in /tmp while the run goes on, looked at often
    # enough to see a file that is removed again at the end.
    seen = set()
    running = threading.Event()
    running.set()

    def watch():
        while running.is_set():
            seen.update(os.path.join(temp, name) for name in os.listdir(temp))
            seen.update("/tmp/" + name for name in os.listdir("/tmp") if name.startswith("zmpart"))
            time.sleep(0.005)

    before = {"/tmp/" + name for name in os.listdir("/tmp") if name.startswith("zmpart")}
    watcher = threading.Thread(target=watch)
    watcher.start()
    port = serve(smtp)
    try:
        done = subprocess.run([PROGRAM, "-host:127.0.0.1", "-port:%d" % port,
                               "-from:joe@example.com", "-to:ann@example.com", "-s:Big",
                               "-msg:see the file", "-a:" + attachment],
                              cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=300, env=dict(os.environ, TMPDIR=temp))
    finally:
        running.clear()
        watcher.join()
    check(done.returncode == 0, "send: exit code %d, %r" % (done.returncode, done.stdout))
    check(re.match(rb"Sent [0-9]{9} bytes  \(with 1 attachments\)", done.stdout) is not None,
          "send: %r" % done.stdout)
    check(not seen - before, "files written during the send: %r" % sorted(seen - before))


def files_below(directory):
    return [os.path.join(top, name) for top, _, names in os.walk(directory) for name in names]


def stop_midway(label, args, cwd, env, watched, feed=b""):
    """Starts the program (`feed` on its standard input, which stays open), waits for a file
    below `watched`, then stops it with SIGTERM or SIGINT: it must end by that signal and leave
    nothing below `watched`."""
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        name = "%s, %s" % (label, signal.Signals(signal_number).name)
        for entry in os.listdir(watched):
            shutil.rmtree(os.path.join(watched, entry))
        child = subprocess.Popen([PROGRAM] + args, cwd=cwd, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, env=dict(os.environ, **env))
        child.stdin.write(feed)
        child.stdin.flush()
        deadline = time.monotonic() + 20
        while not files_below(watched) and child.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        made = files_below(watched)
        child.send_signal(signal_number)
        code = child.wait(timeout=60)
        child.stdin.close()
        check(made != [], "%s: no temporary file was made" % name)
        check(code == -signal_number, "%s: the run ended with %d" % (name, code))
        left = [os.path.join(watched, entry) for entry in os.listdir(watched)]
        check(left == [], "%s: left behind %r" % (name, left))


def check_signals(work):
    temp = os.path.join(work, "temp")
    os.mkdir(temp)
    port = serve(pop3(stall=True))
    stop_midway("spill of a message saved whole",
                ["-host:127.0.0.1", "-port:%d" % port, "-user:ann", "-pass:secret",
                 "-file:saved.txt"], work, {"TMPDIR": temp}, temp)

    # A web send whose upload is still arriving: its upload directory in the data directory.
    data = os.path.join(work, "data")
    os.mkdir(data)
    boundary = "-----------------------------41184676334"
    form = ("--%s\r\nContent-Disposition: form-data; name=\"zenmar_subject\"\r\n\r\nPlans\r\n"
            "--%s\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"plan.bin\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" % (boundary, boundary)).encode()
    stop_midway("web upload",
                ["-cgi:-host:localhost&-from:bob%40example.com&-to:eve%40example.com&-post&-upload"],
                work, {"ZENMAR_PATH": data, "GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "POST",
                       "CONTENT_TYPE": "multipart/form-data; boundary=" + boundary,
                       "CONTENT_LENGTH": str(10 * 1024 * 1024)},
                data, form + b"x" * (1024 * 1024))


checks = {"progress": check_progress, "no-copy": check_no_copy, "signals": check_signals}
with tempfile.TemporaryDirectory() as work:
    checks[CHECK](work)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
