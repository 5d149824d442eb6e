"""A scripted POP3 server on 127.0.0.1 holding one message: greeting, USER, PASS, STAT, LIST,
UIDL, RETR and TOP (dot-stuffed, CRLF), DELE, NOOP, RSET and QUIT; anything else gets -ERR.
It serves one connection after another until closed."""
import socket
import threading


def wire_lines(message):
    """The message as a POP3 server stores it: lines ending in CRLF, a leading mbox "From "
    line dropped."""
    lines = message.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if lines and lines[0].startswith(b"From "):
        lines.pop(0)
    return [line[:-1] if line.endswith(b"\r") else line for line in lines]


def _stuffed(lines):
    return b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines)


class Pop3Server:
    def __init__(self, message):
        self.lines = wire_lines(message)
        self.size = sum(len(line) + 2 for line in self.lines)
        self.commands = []
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(0.05)
        self.port = self._listener.getsockname()[1]
        self._closed = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def close(self):
        self._closed.set()
        self._thread.join()
        self._listener.close()

    def _serve(self):
        while not self._closed.is_set():
            try:
                connection, _ = self._listener.accept()
            except (socket.timeout, OSError):
                continue
            with connection:
                connection.settimeout(30)
                try:
                    self._session(connection)
                except OSError:
                    pass

    def _session(self, connection):
        connection.sendall(b"+OK corpus POP3 server ready\r\n")
        reader = connection.makefile("rb")
        for raw in reader:
            command = raw.rstrip(b"\r\n").decode("latin-1")
            self.commands.append(command)
            reply = self._reply(command.split())
            connection.sendall(reply)
            if command.upper() == "QUIT":
                return

    def _reply(self, words):
        verb = words[0].upper() if words else ""
        number_ok = len(words) < 2 or words[1] == "1"
        if verb in ("USER", "PASS", "NOOP", "RSET", "QUIT"):
            return b"+OK\r\n"
        if verb == "STAT":
            return b"+OK 1 %d\r\n" % self.size
        if not number_ok:
            return b"-ERR no such message\r\n"
        if verb == "LIST":
            return (b"+OK 1 %d\r\n" % self.size if len(words) > 1
                    else b"+OK 1 messages\r\n1 %d\r\n.\r\n" % self.size)
        if verb == "UIDL":
            return b"+OK 1 corpus\r\n" if len(words) > 1 else b"+OK\r\n1 corpus\r\n.\r\n"
        if verb == "DELE":
            return b"+OK\r\n"
        if verb == "RETR" and len(words) == 2:
            return b"+OK %d octets\r\n" % self.size + _stuffed(self.lines) + b".\r\n"
        if verb == "TOP" and len(words) == 3 and words[2].isdigit():
            end = self.lines.index(b"") if b"" in self.lines else len(self.lines)
            shown = self.lines[:end + 1 + int(words[2])]
            return b"+OK\r\n" + _stuffed(shown) + b".\r\n"
        return b"-ERR unknown command\r\n"
