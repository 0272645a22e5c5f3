#!/usr/bin/env python3
"""HTTP(S) server for the network tests, on 127.0.0.1 and a free port.

Prints the port on the first line of standard output, then serves until killed.
Usage: http_test_server.py [--host ADDRESS] [CERT KEY]   (with both, it speaks TLS)
"""
import base64
import gzip
import json
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

ORDER = []
ORDER_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def handle_any(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = url.path.strip("/").split("/")
        route = parts[0]
        with ORDER_LOCK:
            ORDER.append(url.path)
        if route == "echo":
            doc = {
                "method": self.command,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": base64.b64encode(body).decode(),
            }
            self.reply(200, json.dumps(doc).encode(), [("Content-Type", "application/json")])
        elif route == "status":
            code = int(parts[1])
            self.reply(code, ("status %d" % code).encode(), [("Content-Type", "text/plain")])
        elif route == "notext":
            self.raw(b"HTTP/1.1 %d\r\nContent-Length: 2\r\nConnection: close\r\n\r\nnt" % int(parts[1]))
        elif route == "bare":
            self.raw(b"HTTP/1.0 200 OK\r\n\r\nbare body")
        elif route == "multi":
            self.reply(200, b"m", [("X-Multi", "a"), ("X-Multi", "b"), ("X-Single", "s")])
        elif route == "slow":
            time.sleep(int(query.get("ms", ["500"])[0]) / 1000.0)
            self.reply(200, b"slow")
        elif route == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
        elif route == "redirect":
            self.reply(302, b"", [("Location", query["to"][0])])
        elif route == "gzip":
            data = b"compressed " * 100
            self.reply(200, gzip.compress(data), [("Content-Encoding", "gzip")])
        elif route == "setcookie":
            self.reply(200, b"c", [("Set-Cookie", c) for c in query.get("c", [])])
        elif route == "cookies":
            self.reply(200, (self.headers.get("Cookie") or "").encode())
        elif route == "order":
            with ORDER_LOCK:
                self.reply(200, json.dumps(ORDER).encode())
        else:
            self.reply(404, b"no such route")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    args = sys.argv[1:]
    host = "127.0.0.1"
    if args[:1] == ["--host"]:
        host, args = args[1], args[2:]
    server = Server((host, 0), Handler)
    if len(args) == 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[0], args[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
