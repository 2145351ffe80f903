"""HTTP plumbing shared by the simulated services: logging, forced outcomes, down/up."""

import http.server
import json
import socket
import ssl
import threading
import time


class SimHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "platform-sim/1"
    service = "?"
    timeout = 60

    # The server object carries .state (SimState).
    @property
    def state(self):
        return self.server.state

    def log_message(self, fmt, *args):  # keep stderr quiet; the control endpoint has the log
        pass

    def setup(self):
        # Headers and body leave in separate writes; without this, Nagle's algorithm and the
        # client's delayed ACK add 40 ms to every reply.
        try:
            self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except OSError:
            pass
        super().setup()

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            return self.read_chunked()
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            n = int(length)
        except ValueError:
            return b""
        return self.rfile.read(n) if n > 0 else b""

    def read_chunked(self):
        data = bytearray()
        while True:
            line = self.rfile.readline(1024)
            try:
                size = int(line.split(b";", 1)[0].strip(), 16)
            except ValueError:
                return bytes(data)
            if size == 0:
                while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                    pass
                return bytes(data)
            data += self.rfile.read(size)
            self.rfile.readline(1024)

    def start_entry(self, body, extra=None):
        entry = {
            "service": self.service,
            "method": self.command,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("utf-8", errors="replace"),
        }
        if extra:
            entry.update(extra)
        return entry

    def finish_entry(self, entry, status):
        entry["status"] = status
        self.state.add_log(entry)

    def send_bytes(self, status, payload, content_type="application/json; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def send_until_close(self, status, payload, content_type):
        """A reply without Content-Length, delimited by the connection's close as HTTP/1.0 replies
        are: the client cannot tell the bytes sent from the whole body."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)
        self.close_connection = True

    def send_json(self, status, obj):
        # The real services answer pure ASCII JSON with \u escapes.
        self.send_bytes(status, json.dumps(obj, ensure_ascii=True, separators=(",", ":")).encode("ascii"))

    def drop_connection(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def hang(self, seconds):
        """Holds the connection without a byte of reply until the client gives up and closes
        it (or `seconds` pass)."""
        self.close_connection = True
        deadline = time.monotonic() + seconds
        try:
            self.connection.settimeout(0.1)
        except OSError:
            return
        while time.monotonic() < deadline:
            try:
                if self.connection.recv(1024) == b"":
                    return
            except socket.timeout:
                continue
            except (OSError, ValueError):
                return

    def apply_forced(self, descriptor, entry, default_reply, forced=None):
        """Applies a forced outcome: `forced` when the caller already took it, else the next
        queued one. Returns True when the request has been answered (or dropped, or left
        hanging) by it; False when normal processing should go on (a bare delay)."""
        if forced is None:
            forced = self.state.take_forced(self.service, descriptor)
        if not forced:
            return False
        entry["forced"] = forced
        delay = float(forced.get("delay", 0) or 0)
        if delay > 0:
            time.sleep(delay)
        if forced.get("drop"):
            self.finish_entry(entry, 0)
            self.drop_connection()
            return True
        if "raw" in forced:
            # Bytes that are no HTTP reply at all, then the connection closed.
            self.finish_entry(entry, 0)
            self.wfile.write(str(forced["raw"]).encode("utf-8"))
            self.wfile.flush()
            self.drop_connection()
            return True
        if "cut" in forced:
            # The reply's headers promise the whole body; the connection closes after `cut` bytes.
            payload = json.dumps(forced.get("json", {"stat": 100, "motive": "Autorizado o uso da NF-e"}),
                                 ensure_ascii=True, separators=(",", ":")).encode("ascii")
            self.finish_entry(entry, int(forced.get("status", 200)))
            self.send_response(int(forced.get("status", 200)))
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload[:int(forced["cut"])])
            self.wfile.flush()
            self.drop_connection()
            return True
        if forced.get("hang"):
            self.finish_entry(entry, 0)
            self.hang(float(forced.get("hangFor", 300)))
            return True
        if "body" in forced:
            status = int(forced.get("status", 200))
            self.finish_entry(entry, status)
            self.send_bytes(status, forced["body"].encode("utf-8"),
                            forced.get("contentType", "application/json; charset=utf-8"))
            return True
        if "json" in forced:
            status = int(forced.get("status", 200))
            self.finish_entry(entry, status)
            self.send_json(status, forced["json"])
            return True
        reply = default_reply(forced)
        if reply is None:
            return False
        status, obj = reply
        self.finish_entry(entry, status)
        self.send_json(status, obj)
        return True


class ThreadingServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsThreadingServer(ThreadingServer):
    """HTTPS: the handshake runs in the request's own thread, so a stalled client
    never blocks the accept loop."""

    ssl_context = None

    def get_request(self):
        sock, addr = self.socket.accept()
        return self.ssl_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def finish_request(self, request, client_address):
        try:
            request.settimeout(30)
            request.do_handshake()
        except (ssl.SSLError, OSError):
            try:
                request.close()
            except OSError:
                pass
            return
        super().finish_request(request, client_address)


class Service:
    """One listening service that a test can take down (connections refused) and up again
    on the same port."""

    def __init__(self, name, host, port, handler, state, ssl_context=None):
        self.name = name
        self.host = host
        self.port = port
        self.handler = handler
        self.state = state
        self.ssl_context = ssl_context
        self.server = None
        self.thread = None
        self.lock = threading.Lock()

    def _make_server(self):
        if self.ssl_context is not None:
            cls = type("Tls" + self.name, (TlsThreadingServer,), {"ssl_context": self.ssl_context})
        else:
            cls = ThreadingServer
        server = cls((self.host, self.port), self.handler)
        server.state = self.state
        server.service = self
        return server

    def up(self):
        with self.lock:
            if self.server is not None:
                return
            server = self._make_server()
            self.port = server.server_address[1]
            self.server = server
            self.thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                                           name="svc-" + self.name, daemon=True)
            self.thread.start()

    def down(self):
        with self.lock:
            if self.server is None:
                return
            self.server.shutdown()
            self.server.server_close()
            self.server = None
            self.thread = None

    @property
    def is_up(self):
        return self.server is not None
