"""A small SMTP or POP3 server on loopback that offers TLS as told and records every byte a client
sends it, before and after a handshake: the refusal scenarios show with it that a run which
must stop sent nothing private. Real servers cannot be made to show a bad certificate or to
hide STARTTLS; this one can. Standard library only (ssl)."""

import ssl

from recording_listener import RecordingListener


class FakeServer(RecordingListener):
    """Serves connections on 127.0.0.1 (an ephemeral port) until closed.

    protocol  "smtp" or "pop3"
    tls       "implicit" (the handshake first), "starttls" (STARTTLS / STLS offered) or "none"
    cert_key  (certificate file, key file) for the handshakes
    offer_auth  the EHLO reply offers AUTH PLAIN LOGIN (SMTP)
    """

    def __init__(self, protocol, tls, cert_key, offer_auth=False):
        self.protocol, self.tls, self.offer_auth = protocol, tls, offer_auth
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(*cert_key)
        self.handshakes = 0             # handshakes that completed
        super().__init__()

    def _secure(self, conn):
        wrapped = self.context.wrap_socket(conn, server_side=True)
        with self.lock:
            self.handshakes += 1
        return wrapped

    def _talk(self, conn):
        if self.tls == "implicit":
            conn = self._secure(conn)
        dialogue = Smtp(self) if self.protocol == "smtp" else Pop3(self)
        stream = Lines(self, conn)
        stream.send(dialogue.greeting)
        while True:
            line = stream.line()
            if line is None:
                return
            answer, upgrade, done = dialogue.answer(line, stream)
            stream.send(answer)
            if upgrade:
                stream = Lines(self, self._secure(stream.conn))
            if done:
                return


class Lines:
    """Line reads that record what came."""

    def __init__(self, server, conn):
        self.server, self.conn, self.buffer = server, conn, b""

    def send(self, text):
        self.conn.sendall(text.encode())

    def line(self):
        while b"\n" not in self.buffer:
            data = self.conn.recv(65536)
            if not data:
                return None
            with self.server.lock:
                self.server.received += data
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")


class Smtp:
    greeting = "220 fake.test ESMTP\r\n"

    def __init__(self, server):
        self.server = server

    def answer(self, line, stream):
        """(reply, start TLS after it, end after it)"""
        verb = line.split(" ", 1)[0].upper()
        if verb == "EHLO":
            caps = ["fake.test"]
            if self.server.tls == "starttls" and not isinstance(stream.conn, ssl.SSLSocket):
                caps.append("STARTTLS")
            if self.server.offer_auth:
                caps.append("AUTH PLAIN LOGIN")
            caps.append("8BITMIME")
            return "".join(f"250-{c}\r\n" for c in caps[:-1]) + f"250 {caps[-1]}\r\n", False, False
        if verb == "STARTTLS":
            return "220 go ahead\r\n", True, False
        if verb == "AUTH":
            # Any login is taken; the challenges come as a server's would (RFC 4954).
            words = line.split()
            mechanism = words[1].upper() if len(words) > 1 else ""
            if mechanism == "LOGIN":
                if len(words) < 3:
                    stream.send("334 VXNlcm5hbWU6\r\n")
                    stream.line()
                stream.send("334 UGFzc3dvcmQ6\r\n")
                stream.line()
            elif len(words) < 3:
                stream.send("334 \r\n")
                stream.line()
            return "235 accepted\r\n", False, False
        if verb == "DATA":
            stream.send("354 go on\r\n")
            while stream.line() not in (None, "."):
                pass
            return "250 queued\r\n", False, False
        if verb == "QUIT":
            return "221 bye\r\n", False, True
        return "250 ok\r\n", False, False


class Pop3:
    greeting = "+OK fake ready\r\n"

    def __init__(self, server):
        self.server = server

    def answer(self, line, stream):
        verb = line.split(" ", 1)[0].upper()
        if verb == "CAPA":
            caps = ["USER"]
            if self.server.tls == "starttls" and not isinstance(stream.conn, ssl.SSLSocket):
                caps.append("STLS")
            return "+OK\r\n" + "".join(c + "\r\n" for c in caps) + ".\r\n", False, False
        if verb == "STLS":
            return "+OK begin TLS\r\n", True, False
        if verb == "STAT":
            return "+OK 0 0\r\n", False, False
        if verb == "QUIT":
            return "+OK bye\r\n", False, True
        return "+OK\r\n", False, False
