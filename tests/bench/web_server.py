"""A web server on 127.0.0.1 for the bench's stand-ins, over TLS or plain HTTP.

Each connection shakes hands in its own thread (in accept(), one client that connects and never
speaks, as a cancelled load does, would stop the whole server), a client that hangs up halfway is
no fault, and closing the server also ends its kept-alive and silent connections, which would
otherwise go on answering for it.
"""

import contextlib
import http.server
import socket
import ssl
import sys
import threading


class WebServer:
    def __init__(self):
        self._lock = threading.Lock()
        self._connections = set()
        self._server = None

    def listen(self, address, port, handler, certificate=None, key=None):
        """Serves requests with `handler`, a BaseHTTPRequestHandler subclass, at `address` and
        `port` (0: any free one), over TLS where `certificate` and `key` are given; returns the
        port."""
        owner = self

        class Handler(handler):
            protocol_version = "HTTP/1.1"
            # The head and the body go out in separate writes: with Nagle's algorithm the body
            # of a small answer waits for the client's delayed acknowledgement, 40 ms on a
            # kept-alive connection, which no real site's server costs.
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def setup(self):
                with owner._lock:
                    owner._connections.add(self.request)
                if certificate:
                    try:
                        self.request.do_handshake()
                    except OSError:
                        self.forget()
                        raise
                super().setup()

            def forget(self):
                with owner._lock:
                    owner._connections.discard(self.request)

            def finish(self):
                self.forget()
                super().finish()

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                if not isinstance(sys.exc_info()[1], OSError):
                    super().handle_error(request, client_address)

        self._server = Server((address, port), Handler)
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate, key)
            self._server.socket = context.wrap_socket(self._server.socket, server_side=True,
                                                      do_handshake_on_connect=False)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self._server.server_address[1]

    def close(self):
        if self._server is None:
            return
        self._server.shutdown()
        self._server.server_close()
        self._server = None
        with self._lock:
            for connection in self._connections:
                with contextlib.suppress(OSError):
                    connection.shutdown(socket.SHUT_RDWR)
