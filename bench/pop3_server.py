#!/usr/bin/env python3
"""A loopback POP3 server for the reader benchmark (bench/pop3_save.sh).

It holds --messages messages of about --size bytes each, built once at start (header lines that
number the message, then lines of 76 letters; with --attachments a multipart message instead: a
short text part and a base64 attachment "fileN.bin" of --size pseudo-random bytes), and serves them to any user name and password
over any number of connections, one after the other: greeting, CAPA, USER, PASS, STAT, LIST,
UIDL, RETR, TOP, DELE (accepted, nothing is deleted), NOOP, RSET, QUIT. Every connection adds
a line "connection RETRS BYTES" to the --stats file when it closes. The port chosen by the
system is written to --port-file once the server listens. --dump DIR also writes every message
to DIR/msgN.eml (the bytes a RETR sends, without the end line) and --attachment-file FILE the
attachment's bytes. With --cert and --key every connection is a TLS session from its start
(implicit TLS, through bench/tls_stream.py) with that certificate chain (PEM) and key.
"""
import base64
import os
import random
import argparse
import socket
import ssl
import sys
import time

from tls_stream import TlsStream


def build_body(size):
    letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    line = (letters * 2)[:76] + b"\r\n"
    count = max(1, size // len(line))
    return line * count


def attachment_bytes(size):
    return random.Random(1998).randbytes(size)


def build_attachment_body(size):
    """The part of a multipart message after its header: the text, then the attachment, base64
    in lines of 76 characters; {0} in it stands for the message number."""
    encoded = base64.encodebytes(attachment_bytes(size)).replace(b"\n", b"")
    lines = b"\r\n".join(encoded[i:i + 76] for i in range(0, len(encoded), 76))
    return (b"--=_b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
            b"The file of message {0} is attached.\r\n"
            b"--=_b\r\nContent-Type: application/octet-stream; name=\"file{0}.bin\"\r\n"
            b"Content-Disposition: attachment; filename=\"file{0}.bin\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" + lines + b"\r\n--=_b--\r\n")


ATTACHMENTS = False


def message(number, body):
    head = (
        "From: Sender {0} <sender{0}@example.com>\r\n"
        "To: Reader <reader@example.com>\r\n"
        "Subject: Benchmark message {0}\r\n"
        "Date: Fri, 16 Jan 1998 10:20:30 +0100\r\n".format(number)
    ).encode()
    if ATTACHMENTS:
        head += b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n"
        return head + body.replace(b"{0}", b"%d" % number)
    return head + b"\r\n" + body


MESSAGES = {}  # number -> bytes, built once at start so that serving costs no work


def built(number, body):
    if number not in MESSAGES:
        MESSAGES[number] = message(number, body)
    return MESSAGES[number]


def serve(connection, messages, body, stats):
    reader = connection if isinstance(connection, TlsStream) else connection.makefile("rb")
    retrs = 0
    sent = 0

    def reply(data):
        nonlocal sent
        connection.sendall(data)
        sent += len(data)

    def size_of(number):
        return len(built(number, body))

    reply(b"+OK benchmark POP3 server ready\r\n")
    while True:
        line = reader.readline()
        if not line:
            break
        words = line.strip().split()
        command = words[0].upper() if words else b""
        argument = int(words[1]) if len(words) > 1 and words[1].isdigit() else None
        if command == b"CAPA":
            reply(b"+OK\r\nUSER\r\nTOP\r\nUIDL\r\n.\r\n")
        elif command in (b"USER", b"PASS", b"NOOP", b"RSET", b"DELE"):
            reply(b"+OK\r\n")
        elif command == b"STAT":
            reply(b"+OK %d %d\r\n" % (messages, messages * size_of(1)))
        elif command in (b"LIST", b"UIDL") and argument is None:
            lines = [b"+OK\r\n"]
            for n in range(1, messages + 1):
                value = b"%d" % size_of(n) if command == b"LIST" else b"msg%d" % n
                lines.append(b"%d %s\r\n" % (n, value))
            lines.append(b".\r\n")
            reply(b"".join(lines))
        elif command in (b"LIST", b"UIDL", b"RETR", b"TOP"):
            if argument is None or not 1 <= argument <= messages:
                reply(b"-ERR no such message\r\n")
            elif command == b"LIST":
                reply(b"+OK %d %d\r\n" % (argument, size_of(argument)))
            elif command == b"UIDL":
                reply(b"+OK %d msg%d\r\n" % (argument, argument))
            elif command == b"RETR":
                retrs += 1
                reply(b"".join([b"+OK message follows\r\n", built(argument, body), b".\r\n"]))
            else:
                whole = built(argument, body)
                top = whole[: whole.index(b"\r\n\r\n") + 4] + body[: body.index(b"\n") + 1]
                reply(b"+OK\r\n" + top + b".\r\n")
        elif command == b"QUIT":
            reply(b"+OK bye\r\n")
            break
        else:
            reply(b"-ERR unknown command\r\n")
    connection.close()
    with open(stats, "a") as out:
        out.write("connection %d %d\n" % (retrs, sent))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--stats", required=True)
    parser.add_argument("--messages", type=int, default=200)
    parser.add_argument("--size", type=int, default=500 * 1024)
    parser.add_argument("--max-seconds", type=float, default=600)
    parser.add_argument("--attachments", action="store_true")
    parser.add_argument("--dump")
    parser.add_argument("--attachment-file")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()

    tls_context = None
    if options.cert:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(options.cert, options.key)

    global ATTACHMENTS
    ATTACHMENTS = options.attachments
    body = build_attachment_body(options.size) if ATTACHMENTS else build_body(options.size)
    for n in range(1, options.messages + 1):
        built(n, body)
    if options.dump:
        os.makedirs(options.dump, exist_ok=True)
        for n in range(1, options.messages + 1):
            with open(os.path.join(options.dump, "msg%d.eml" % n), "wb") as out:
                out.write(built(n, body))
    if options.attachment_file:
        with open(options.attachment_file, "wb") as out:
            out.write(attachment_bytes(options.size))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(1.0)
    with open(options.port_file, "w") as out:
        out.write("%d\n" % listener.getsockname()[1])
    deadline = time.monotonic() + options.max_seconds
    while time.monotonic() < deadline:
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            if tls_context:
                connection = TlsStream(connection, tls_context)
            serve(connection, options.messages, body, options.stats)
        except OSError:
            connection.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
