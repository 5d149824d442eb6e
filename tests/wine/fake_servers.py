"""Small SMTP, POP3 and NNTP servers on 127.0.0.1 that record every byte a client sends them.

They accept whatever a well-behaved client says, so that two builds of zenmar can be run against
the same server and what each put on the wire compared afterwards. Standard library only.
"""

import os
import sys

# After this directory, whose modules come first (both have a scenarios.py).
sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from recording_listener import RecordingListener  # noqa: E402


class Recorder(RecordingListener):
    """Serves one dialogue per connection: the greeting, then `answer` for every command line.
    `reset` forgets what was received before the next build's run."""

    greeting = b""

    def reset(self):
        with self.lock:
            self.received.clear()

    def _talk(self, conn):
        lines = _Lines(self, conn)
        lines.send(self.greeting)
        while True:
            line = lines.line()
            if line is None:
                return
            words = line.rstrip(b"\r\n").split(b" ", 1)
            verb = words[0].upper().decode("latin-1")
            argument = words[1].decode("latin-1") if len(words) > 1 else ""
            if not self.answer(verb, argument, lines):
                return

    def answer(self, verb, argument, lines):
        """Answers one command; False ends the connection."""
        raise NotImplementedError


class _Lines:
    """Reads a connection line by line, recording every byte read."""

    def __init__(self, server, conn):
        self.server, self.conn, self.file = server, conn, conn.makefile("rb")

    def line(self):
        data = self.file.readline()
        if not data:
            return None
        with self.server.lock:
            self.server.received += data
        return data

    def data_block(self):
        """The lines up to and including the "." line, as received (dot-stuffing kept)."""
        block = bytearray()
        while True:
            data = self.line()
            if data is None:
                return bytes(block)
            block += data
            if data == b".\r\n":
                return bytes(block)

    def send(self, data):
        self.conn.sendall(data)


class _Taker(Recorder):
    """A server that takes every message: `replies` answers each verb; the data verb is answered
    with `data_replies[0]`, its block (up to the "." line) kept in `blocks`, then answered with
    `data_replies[1]`; QUIT ends the connection; any other verb gets `unknown`."""

    replies, data_verb, data_replies, unknown = {}, "", (b"", b""), b""

    def __init__(self, port=0):
        super().__init__(port)
        self.blocks = []

    def answer(self, verb, argument, lines):
        if verb == self.data_verb:
            lines.send(self.data_replies[0])
            self.blocks.append(lines.data_block())
            lines.send(self.data_replies[1])
        else:
            lines.send(self.replies.get(verb, self.unknown))
        return verb != "QUIT"


class SmtpServer(_Taker):
    greeting = b"220 fake.smtp.test ESMTP ready\r\n"
    replies = {"HELO": b"250 fake.smtp.test\r\n", "EHLO": b"250 fake.smtp.test\r\n",
               "MAIL": b"250 2.0.0 OK\r\n", "RCPT": b"250 2.0.0 OK\r\n",
               "RSET": b"250 2.0.0 OK\r\n", "NOOP": b"250 2.0.0 OK\r\n",
               "QUIT": b"221 2.0.0 bye\r\n"}
    data_verb = "DATA"
    data_replies = (b"354 end with <CRLF>.<CRLF>\r\n", b"250 2.0.0 queued\r\n")
    unknown = b"502 5.5.2 not implemented\r\n"


class NntpServer(_Taker):
    greeting = b"200 fake.news.test ready, posting allowed\r\n"
    replies = {"MODE": b"200 reader mode\r\n",
               "CAPABILITIES": b"101 capabilities\r\nVERSION 2\r\nREADER\r\nPOST\r\n.\r\n",
               "QUIT": b"205 bye\r\n"}
    data_verb = "POST"
    data_replies = (b"340 send the article\r\n", b"240 article posted\r\n")
    unknown = b"500 what?\r\n"


class Pop3Server(Recorder):
    """Serves the same mailbox to every connection: DELE is recorded, never carried out, so each
    build finds the mailbox as the other did."""

    greeting = b"+OK fake POP3 ready\r\n"

    def __init__(self, messages, port=0):
        super().__init__(port)
        self.messages = [m if m.endswith(b"\r\n") else m + b"\r\n" for m in messages]

    def _message(self, argument):
        try:
            number = int(argument.split()[0])
        except (ValueError, IndexError):
            return None, None
        if 1 <= number <= len(self.messages):
            return number, self.messages[number - 1]
        return None, None

    @staticmethod
    def _stuffed(text):
        return b"".join(b"." + line if line.startswith(b".") else line
                        for line in text.splitlines(keepends=True))

    def answer(self, verb, argument, lines):
        count, total = len(self.messages), sum(len(m) for m in self.messages)
        number, message = self._message(argument)
        if verb in ("USER", "PASS", "NOOP", "RSET"):
            lines.send(b"+OK\r\n")
        elif verb == "STAT":
            lines.send(b"+OK %d %d\r\n" % (count, total))
        elif verb in ("LIST", "UIDL") and not argument:
            rows = b"".join(b"%d %s\r\n" % (i + 1, str(len(m) if verb == "LIST" else i + 100)
                                                 .encode()) for i, m in enumerate(self.messages))
            lines.send(b"+OK\r\n" + rows + b".\r\n")
        elif message is None and verb in ("LIST", "UIDL", "RETR", "TOP", "DELE"):
            lines.send(b"-ERR no such message\r\n")
        elif verb == "LIST":
            lines.send(b"+OK %d %d\r\n" % (number, len(message)))
        elif verb == "UIDL":
            lines.send(b"+OK %d %d\r\n" % (number, number + 99))
        elif verb == "RETR":
            lines.send(b"+OK %d octets\r\n" % len(message) + self._stuffed(message) + b".\r\n")
        elif verb == "TOP":
            head, _, body = message.partition(b"\r\n\r\n")
            words = argument.split()
            keep = int(words[1]) if len(words) > 1 and words[1].isdigit() else 0
            body_lines = body.splitlines(keepends=True)[:keep]
            lines.send(b"+OK\r\n" + self._stuffed(head + b"\r\n\r\n" + b"".join(body_lines))
                       + b".\r\n")
        elif verb == "DELE":
            lines.send(b"+OK deleted\r\n")
        elif verb == "QUIT":
            lines.send(b"+OK bye\r\n")
            return False
        else:
            lines.send(b"-ERR unknown command\r\n")
        return True
