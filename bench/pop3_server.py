#!/usr/bin/env python3
"""A loopback POP3 server for the reader benchmark (bench/pop3_save.sh).

It holds --messages messages of about --size bytes each, built once at start (header lines that
number the message, then lines of 76 letters), and serves them to any user name and password
over any number of connections, one after the other: greeting, CAPA, USER, PASS, STAT, LIST,
UIDL, RETR, TOP, DELE (accepted, nothing is deleted), NOOP, RSET, QUIT. Every connection adds
a line "connection RETRS BYTES" to the --stats file when it closes. The port chosen by the
system is written to --port-file once the server listens.
"""
import argparse
import socket
import sys
import time


def build_body(size):
    letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    line = (letters * 2)[:76] + b"\r\n"
    count = max(1, size // len(line))
    return line * count


def message(number, body):
    head = (
        "From: Sender {0} <sender{0}@example.com>\r\n"
        "To: Reader <reader@example.com>\r\n"
        "Subject: Benchmark message {0}\r\n"
        "Date: Fri, 16 Jan 1998 10:20:30 +0100\r\n"
        "\r\n".format(number)
    ).encode()
    return head + body


def serve(connection, messages, body, stats):
    reader = connection.makefile("rb")
    retrs = 0
    sent = 0

    def reply(data):
        nonlocal sent
        connection.sendall(data)
        sent += len(data)

    def size_of(number):
        return len(message(number, body))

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
                reply(b"".join([b"+OK message follows\r\n", message(argument, body), b".\r\n"]))
            else:
                whole = message(argument, body)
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
    options = parser.parse_args()

    body = build_body(options.size)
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
            serve(connection, options.messages, body, options.stats)
        except OSError:
            connection.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
