#!/usr/bin/env python3
"""A loopback SMTP server that accepts everything and throws the message data away.

Built for the sender benchmarks: it should never be the slow side. Every connection gets a
thread; message data is read in large blocks straight into one buffer and only scanned for the
end-of-data line, never split into lines. Any number of messages per connection.

Usage: smtp_sink.py [--port N] [--port-file FILE] [--stats FILE] [--max-seconds S]
                    [--cert FILE --key FILE]
  --port 0 (the default) takes a free port; the port is printed on standard output as one line
  and, with --port-file, written to FILE once the server listens.
  --stats FILE: one line per closed connection, "connection MESSAGES BYTES" (BYTES = data bytes
  between the DATA reply and the end-of-data line, terminator excluded).
  --save DIR: each message is also kept, with its dot-stuffing undone, as DIR/NUMBER.eml
  (NUMBER counts from 1 across connections); for checks of what was sent, not for timing.
  --max-seconds S: the server stops by itself after S seconds (default 600).
  --cert FILE --key FILE: STARTTLS is offered in the EHLO reply and the session after it runs
  over TLS (bench/tls_stream.py) with this certificate chain (PEM) and key.
Stops on SIGTERM or SIGINT as well.
"""
import argparse
import os
import re
import signal
import socket
import ssl
import sys
import threading

from tls_stream import TlsStream

RECV_BLOCK = 4 * 1024 * 1024      # bytes asked for in one recv during DATA
SOCKET_BUFFER = 8 * 1024 * 1024   # SO_RCVBUF asked for (the kernel may grant less)
MAX_COMMAND_LINE = 64 * 1024      # a longer command line ends the connection
TERMINATOR = b"\r\n.\r\n"

stats_lock = threading.Lock()
saved_count = [0]


class Connection:
    def __init__(self, sock, stats_path, save_dir, tls_context=None):
        self.sock = sock
        self.tls_context = tls_context  # None once the session runs over TLS, or without TLS
        self.stats_path = stats_path
        self.save_dir = save_dir
        self.capture = None  # the data stream of the message being saved
        self.buffer = bytearray(RECV_BLOCK)
        self.view = memoryview(self.buffer)
        self.pending = bytearray()  # received bytes not consumed yet (command mode)
        self.messages = 0
        self.data_bytes = 0

    def send(self, text):
        self.sock.sendall(text)

    def read_line(self):
        """One command line without its line end, or None when the peer closed."""
        while True:
            end = self.pending.find(b"\n")
            if end >= 0:
                line = bytes(self.pending[:end])
                del self.pending[:end + 1]
                return line.rstrip(b"\r")
            if len(self.pending) > MAX_COMMAND_LINE:
                return None
            got = self.sock.recv_into(self.buffer, RECV_BLOCK)
            if got == 0:
                return None
            self.pending += self.view[:got]

    def read_data(self):
        """Discards message data up to the end-of-data line. False when the peer closed."""
        # The data is scanned as if preceded by the line end of the DATA command, which is the
        # first CRLF of the terminator when the message is empty. `seen` counts the bytes of
        # that stream scanned so far; `tail` holds its last four bytes.
        seen = 2
        tail = b"\r\n"
        if self.save_dir:
            self.capture = bytearray(tail)
        if self.pending:
            block = bytes(self.pending)
            self.pending.clear()
            if self.capture is not None:
                self.capture += block
            found = (tail + block).find(TERMINATOR)
            if found >= 0:
                self.finish_data(found)
                self.pending += block[found + len(TERMINATOR) - seen:]
                return True
            seen += len(block)
            tail = (tail + block)[-4:]
        while True:
            got = self.sock.recv_into(self.buffer, RECV_BLOCK)
            if got == 0:
                return False
            if self.capture is not None:
                self.capture += self.view[:got]
            # A terminator cut across two blocks: look at the seam first.
            found = (tail + bytes(self.view[:min(got, 4)])).find(TERMINATOR)
            if found >= 0:
                start = seen - len(tail) + found
            else:
                found = self.buffer.find(TERMINATOR, 0, got)
                start = seen + found if found >= 0 else -1
            if start >= 0:
                self.finish_data(start)
                self.pending += self.view[start + len(TERMINATOR) - seen:got]
                return True
            seen += got
            tail = (tail + bytes(self.view[max(0, got - 4):got]))[-4:]

    def finish_data(self, start):
        """Counts the data of a message whose terminator begins at `start` of the stream."""
        self.data_bytes += max(0, start - 2)
        if self.capture is not None:
            message = re.sub(rb"(?m)^\.", b"", bytes(self.capture[2:max(2, start)]))
            self.capture = None
            with stats_lock:
                saved_count[0] += 1
                number = saved_count[0]
            with open(os.path.join(self.save_dir, f"{number}.eml"), "wb") as saved:
                saved.write(message)

    def run(self):
        self.send(b"220 sink ready\r\n")
        while True:
            line = self.read_line()
            if line is None:
                return
            verb = line[:4].upper()
            if verb == b"EHLO":
                offer = b"250-STARTTLS\r\n" if self.tls_context else b""
                self.send(b"250-sink\r\n" + offer + b"250-8BITMIME\r\n250 SIZE 0\r\n")
            elif verb == b"STAR" and line.upper() == b"STARTTLS" and self.tls_context:
                if self.pending:
                    self.send(b"501 nothing may follow STARTTLS\r\n")
                    return
                self.send(b"220 go ahead\r\n")
                self.sock = TlsStream(self.sock, self.tls_context)
                self.tls_context = None
            elif verb == b"DATA":
                self.send(b"354 go ahead\r\n")
                if not self.read_data():
                    return
                self.messages += 1
                self.send(b"250 accepted\r\n")
            elif verb == b"QUIT":
                self.send(b"221 bye\r\n")
                return
            elif verb in (b"HELO", b"MAIL", b"RCPT", b"RSET", b"NOOP"):
                self.send(b"250 OK\r\n")
            else:
                self.send(b"502 not here\r\n")

    def serve(self):
        try:
            self.run()
        except OSError:
            pass
        finally:
            self.sock.close()
            if self.stats_path:
                with stats_lock, open(self.stats_path, "a") as stats:
                    stats.write(f"connection {self.messages} {self.data_bytes}\n")


def main():
    parser = argparse.ArgumentParser(description="SMTP sink for benchmarks")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--stats")
    parser.add_argument("--save")
    parser.add_argument("--max-seconds", type=float, default=600.0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()

    tls_context = None
    if options.cert:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(options.cert, options.key)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SOCKET_BUFFER)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(64)
    port = listener.getsockname()[1]
    if options.port_file:
        temporary = options.port_file + ".part"
        with open(temporary, "w") as f:
            f.write(f"{port}\n")
        os.replace(temporary, options.port_file)
    print(port, flush=True)

    def stop(*_):
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    threading.Timer(options.max_seconds, stop).start()

    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection = Connection(sock, options.stats, options.save, tls_context)
        threading.Thread(target=connection.serve, daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
