#!/usr/bin/env python3
"""A hostile peer for the engine's script-facing network classes, on 127.0.0.1 and a free port.

Usage: hostile_peer.py ROOT. Prints "PORT <port>" first, then serves until killed:
  /files/PATH          the file ROOT/PATH
  /endless             a chunked body of 64 KiB chunks that never ends
  /socket.io/1/        a Socket.IO 1.x polling handshake (ping interval 25 s)
  /socket.io/1/websocket/...  the WebSocket upgrade, then pings ("2" and 1 MiB of "p") as fast as
                       the socket takes them; nothing the client sends is ever read. Prints
                       "pings N" every 16 pings and "ping flood ended after N" when the client goes.
  /deaf                the WebSocket upgrade, then nothing: nothing the client sends is ever read.
"""
import base64
import hashlib
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
PING = b"2" + b"p" * (1 << 20)


def out(*parts):
    print(*parts, flush=True)


def frame(payload):
    """One unmasked text frame, as a server sends it."""
    n = len(payload)
    if n < 126:
        head = bytes([0x81, n])
    elif n < 65536:
        head = bytes([0x81, 126]) + n.to_bytes(2, "big")
    else:
        head = bytes([0x81, 127]) + n.to_bytes(8, "big")
    return head + payload


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", ctype="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def upgrade(self):
        key = self.headers.get("Sec-WebSocket-Key", "")
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        self.wfile.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/files/"):
            name = os.path.normpath(path[len("/files/"):])
            if name.startswith(".."):
                return self.reply(404)
            try:
                with open(os.path.join(ROOT, name), "rb") as f:
                    return self.reply(200, f.read())
            except OSError:
                return self.reply(404, b"missing")
        if path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"%x\r\n" % 65536 + b"e" * 65536 + b"\r\n"
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                self.close_connection = True
            return
        if path == "/socket.io/1/":
            body = b'97:0{"sid":"hostile","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000}'
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        if path.startswith("/socket.io/1/websocket/"):
            self.upgrade()
            sent = 0
            ping = frame(PING)
            try:
                while True:
                    self.wfile.write(ping)
                    self.wfile.flush()
                    sent += 1
                    if sent % 16 == 0:
                        out("pings", sent)
            except OSError:
                out("ping flood ended after", sent)
            return
        if path == "/deaf":
            self.upgrade()
            out("deaf open")
            threading.Event().wait()  # holds the connection; the process ends with the test
        self.reply(404, b"no such route")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def exit_with_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.handle_error = lambda *args: None  # clients that hang up are expected
    out("PORT", server.server_address[1])
    threading.Thread(target=exit_with_parent, args=(os.getppid(),), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
