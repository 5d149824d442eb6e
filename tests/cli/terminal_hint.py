"""The hint on standard error when the message text is to be typed on a terminal.

Runs the program (its path is the first argument) with standard input on a pseudo-terminal, and
once more on a pipe: the hint comes only in the first case, on standard error alone, before
the program reads; the text typed then goes out as the message. Exit status 0 when every check
holds, 1 with the reasons otherwise.
"""
import os
import select
import socket
import subprocess
import sys
import threading
import time

HINT = b"zenmar: type the message, end it with Ctrl-D on a line of its own\n"


class SmtpSink:
    """Takes one message on a loopback port and keeps its data."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(15)
        self.port = self.listener.getsockname()[1]
        self.data = b""
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        conn.settimeout(15)
        stream = conn.makefile("rb")
        conn.sendall(b"220 ready\r\n")
        in_data = False
        for line in stream:
            if in_data:
                if line == b".\r\n":
                    in_data = False
                    conn.sendall(b"250 queued\r\n")
                else:
                    self.data += line
            elif line.startswith(b"DATA"):
                in_data = True
                conn.sendall(b"354 go ahead\r\n")
            elif line.startswith(b"QUIT"):
                conn.sendall(b"221 bye\r\n")
                break
            else:
                conn.sendall(b"250 ok\r\n")
        conn.close()

    def close(self):
        self.listener.close()
        self.thread.join(5)


def read_until(fd, wanted, seconds):
    """Bytes read from fd until `wanted` is among them, the end, or the time runs out."""
    got = b""
    deadline = time.monotonic() + seconds
    while wanted not in got:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        got += chunk
    return got


def run(program, on_terminal):
    sink = SmtpSink()
    args = [program, "-host:127.0.0.1", "-port:%d" % sink.port, "-from:a@b.c", "-to:d@e.f"]
    problems = []
    if on_terminal:
        controller, terminal = os.openpty()
        proc = subprocess.Popen(args, stdin=terminal, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        os.close(terminal)
        # The hint comes before the program waits for the text.
        hint = read_until(proc.stderr.fileno(), b"\n", 10)
        if hint != HINT:
            problems.append("terminal: the hint is %r" % hint)
        os.write(controller, b"Typed on the terminal\n\x04")
        out, err = proc.communicate(timeout=20)
        os.close(controller)
    else:
        proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        out, err = proc.communicate(b"Came through a pipe\n", timeout=20)
    sink.close()
    where = "terminal" if on_terminal else "pipe"
    if proc.returncode != 0:
        problems.append("%s: exit code %d, %r %r" % (where, proc.returncode, out, err))
    if b"type the message" in out:
        problems.append("%s: the hint is on standard output: %r" % (where, out))
    if err != b"":
        problems.append("%s: more on standard error: %r" % (where, err))
    text = b"Typed on the terminal" if on_terminal else b"Came through a pipe"
    if text not in sink.data:
        problems.append("%s: the message sent is %r" % (where, sink.data))
    return problems


def main():
    program = sys.argv[1]
    problems = run(program, True) + run(program, False)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
