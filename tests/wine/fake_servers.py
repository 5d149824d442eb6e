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


class SmtpServer(Recorder):
    """Takes every envelope and every message; `messages` holds the data blocks received."""

    greeting = b"220 fake.smtp.test ESMTP ready\r\n"

    def __init__(self, port=0):
        super().__init__(port)
        self.messages = []

    def answer(self, verb, argument, lines):
        if verb in ("HELO", "EHLO"):
            lines.send(b"250 fake.smtp.test\r\n")
        elif verb in ("MAIL", "RCPT", "RSET", "NOOP"):
            lines.send(b"250 2.0.0 OK\r\n")
        elif verb == "DATA":
            lines.send(b"354 end with <CRLF>.<CRLF>\r\n")
            self.messages.append(lines.data_block())
            lines.send(b"250 2.0.0 queued\r\n")
        elif verb == "QUIT":
            lines.send(b"221 2.0.0 bye\r\n")
            return False
        else:
            lines.send(b"502 5.5.2 not implemented\r\n")
        return True


class NntpServer(Recorder):
    """Takes every article posted; `articles` holds the data blocks received."""

    greeting = b"200 fake.news.test ready, posting allowed\r\n"

    def __init__(self, port=0):
        super().__init__(port)
        self.articles = []

    def answer(self, verb, argument, lines):
        if verb == "MODE":
            lines.send(b"200 reader mode\r\n")
        elif verb == "CAPABILITIES":
            lines.send(b"101 capabilities\r\nVERSION 2\r\nREADER\r\nPOST\r\n.\r\n")
        elif verb == "POST":
            lines.send(b"340 send the article\r\n")
            self.articles.append(lines.data_block())
            lines.send(b"240 article posted\r\n")
        elif verb == "QUIT":
            lines.send(b"205 bye\r\n")
            return False
        else:
            lines.send(b"500 what?\r\n")
        return True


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
