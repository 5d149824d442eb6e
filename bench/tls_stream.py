"""The server side of a TLS session for the benchmark servers (bench/smtp_sink.py,
bench/pop3_server.py), built so that the server is not the slow side of a transfer.

An ssl.SSLSocket reads one record per call with two system calls each (its header, then its
body) and writes one system call per record. Here the session runs over memory buffers instead:
the socket is read in blocks of up to 4 MB, every record that came with a block is decrypted
without another system call, and what a send encrypts goes out in one sendall.
"""
import ssl

RAW_BLOCK = 4 * 1024 * 1024  # bytes asked for in one recv from the socket
RECORD = 16 * 1024           # the largest plaintext of one record


class TlsStream:
    """A server session over the connected socket `sock`; the handshake is made at once (an
    OSError or ssl.SSLError when it fails or the peer closes)."""

    def __init__(self, sock, context):
        self.sock = sock
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.raw = bytearray(RAW_BLOCK)
        self.raw_view = memoryview(self.raw)
        self.lines = bytearray()  # decrypted bytes that readline has not returned yet
        while True:
            try:
                self.tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                self._flush()
                if not self._fill():
                    raise ConnectionResetError("the peer closed during the handshake")
        self._flush()

    def _flush(self):
        if self.outgoing.pending:
            self.sock.sendall(self.outgoing.read())

    def _fill(self):
        """Moves one block from the socket into the session. False when the peer closed."""
        got = self.sock.recv_into(self.raw, RAW_BLOCK)
        if got == 0:
            self.incoming.write_eof()
            return False
        self.incoming.write(self.raw_view[:got])
        return True

    def recv_into(self, buffer, size):
        """Decrypted bytes into `buffer` (a bytearray or memoryview), at most `size`: as many
        as came with the blocks received so far, waiting only when there are none. 0 when the
        peer closed."""
        view = memoryview(buffer)
        got = 0
        while got < size:
            try:
                count = self.tls.read(size - got, view[got:size])
            except ssl.SSLWantReadError:
                self._flush()
                if got > 0:
                    return got
                if not self._fill():
                    return 0
                continue
            except ssl.SSLZeroReturnError:
                return got
            if count == 0:
                return got
            got += count
            # Stop where a further read would need the socket.
            if self.incoming.pending == 0 and self.tls.pending() == 0:
                break
        return got

    def recv(self, size):
        buffer = bytearray(size)
        got = self.recv_into(buffer, size)
        return bytes(buffer[:got])

    def readline(self):
        """One line with its line end (without one when the peer closed first); b"" at the
        end."""
        while True:
            end = self.lines.find(b"\n")
            if end >= 0:
                line = bytes(self.lines[:end + 1])
                del self.lines[:end + 1]
                return line
            more = self.recv(RECORD)
            if not more:
                line = bytes(self.lines)
                self.lines.clear()
                return line
            self.lines += more

    def sendall(self, data):
        view = memoryview(data)
        for start in range(0, len(view), RAW_BLOCK):
            self.tls.write(view[start:start + RAW_BLOCK])
            self._flush()

    def close(self):
        self.sock.close()
