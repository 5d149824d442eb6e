"""A listener on 127.0.0.1 that serves each connection in turn in a thread of its own and keeps
every byte its clients sent: the base of the fake servers of the end-to-end and wine tests."""

import socket
import threading


class RecordingListener:
    """Serves connections on 127.0.0.1:port (0: a port the system chooses) until closed; a
    subclass talks on each one in `_talk(conn)` and adds what it reads to `received` under
    `lock`. An OSError from a connection (ssl.SSLError is one: a client that gave up on a
    handshake) ends that connection alone."""

    def __init__(self, port=0):
        self.received = bytearray()     # everything clients sent, every connection in order
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", port))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        # A close alone does not wake the accept of the serving thread; a shutdown does.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(timeout=10)

    def seen(self):
        with self.lock:
            return bytes(self.received)

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(20)
                try:
                    self._talk(conn)
                except OSError:
                    pass  # the client went away; what it sent is recorded

    def _talk(self, conn):
        raise NotImplementedError
