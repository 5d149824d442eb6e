#!/usr/bin/env python3
"""A loopback POP3 server for the extraction benchmark (bench/pop3_extract.sh).

It serves one message: a multipart message whose one part is an attachment "big.bin" of
--size bytes, base64 encoded, generated while it is sent (76 characters a line), so the
server holds no more than one batch of lines. Any user name and password are accepted, over
any number of connections, one after the other. The port chosen by the system is written to
--port-file once the server listens.
"""
import argparse
import socket

LINE = b"QUJD" * 19 + b"\r\n"  # 57 bytes "ABC..." a line
BATCH = 1000


def message_parts(size):
    lines = size // 57
    head = (
        b"From: Sender <sender@example.com>\r\nTo: Reader <reader@example.com>\r\n"
        b"Subject: Large attachment\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        b"--b\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
        b"Content-Transfer-Encoding: base64\r\n\r\n"
    )
    tail = b"--b--\r\n"
    return head, lines, tail, len(head) + lines * len(LINE) + len(tail)


def serve(connection, size):
    reader = connection.makefile("rb")
    head, lines, tail, total = message_parts(size)

    def reply(data):
        connection.sendall(data)

    reply(b"+OK ready\r\n")
    for raw in reader:
        word = raw.split(b" ")[0].strip().upper()
        if word == b"STAT":
            reply(b"+OK 1 %d\r\n" % total)
        elif word == b"LIST":
            reply(b"+OK 1 %d\r\n" % total)
        elif word == b"RETR":
            reply(b"+OK\r\n" + head)
            batch = LINE * BATCH
            for _ in range(lines // BATCH):
                reply(batch)
            reply(LINE * (lines % BATCH) + tail + b".\r\n")
        elif word == b"QUIT":
            reply(b"+OK bye\r\n")
            break
        else:
            reply(b"+OK\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--size", type=int, default=2 << 30)
    args = parser.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(args.port_file, "w") as out:
        out.write(str(listener.getsockname()[1]))
    while True:
        connection, _ = listener.accept()
        try:
            serve(connection, args.size)
        except OSError:
            pass
        connection.close()


if __name__ == "__main__":
    main()
