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
  /cookies?batch=K     a response that sets 50 cookies "cK_0" to "cK_49" of 3,900 bytes each
  /lying-length/NAME   a response whose Content-Length fields LYING_LENGTHS names, then its bytes
                       and the end of the connection
  /violation/NAME      the WebSocket upgrade, then the frames VIOLATIONS names, then it reads the
                       client's frames until the client ends its side and prints "violation NAME
                       close CODE eof" (CODE: that of the client's close frame); its own side of
                       the connection stays open.
"""
import base64
import hashlib
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
PING = b"2" + b"p" * (1 << 20)


def out(*parts):
    print(*parts, flush=True)


def head(first, n):
    """A server frame's header: the first byte and the payload length, unmasked."""
    if n < 126:
        return bytes([first, n])
    if n < 65536:
        return bytes([first, 126]) + n.to_bytes(2, "big")
    return bytes([first, 127]) + n.to_bytes(8, "big")


# What a peer that breaks the protocol sends once open. FIN is 0x80; opcodes: 0 continuation,
# 1 text, 2 binary, 8 close, 9 ping.
VIOLATIONS = {
    "MaskedServerFrame": bytes([0x81, 0x82, 1, 2, 3, 4, ord("h") ^ 1, ord("i") ^ 2]),
    "FragmentedPing": head(0x09, 0),
    "LengthOf2To63Minus1": head(0x82, (1 << 63) - 1),
    "Rsv2Set": head(0x81 | 0x20, 2) + b"hi",
    "Opcode3": head(0x83, 0),
    "OrphanContinuation": head(0x80, 2) + b"hi",
    "InterleavedFragments": head(0x01, 2) + b"he" + head(0x82, 2) + b"xx",
    "OneByteClose": head(0x88, 1) + b"\x03",
    "CloseCode999": head(0x88, 2) + (999).to_bytes(2, "big"),
    "CloseCode5000": head(0x88, 2) + (5000).to_bytes(2, "big"),
    "CloseReasonNotUtf8": head(0x88, 4) + (1000).to_bytes(2, "big") + b"\xff\xfe",
    "Ping200Bytes": head(0x89, 200) + b"p" * 200,
    "FragmentsOverTheBound": head(0x01, 5) + b"hello" + head(0x00, 16 << 20),
    # Not a violation: a clean close from a peer that then never ends its connection.
    "PeerClosesThenHolds": head(0x88, 5) + (1000).to_bytes(2, "big") + b"bye",
}


# Responses whose length is unknowable: a Content-Length past 64 bits, and two that differ.
LYING_LENGTHS = {
    "huge": (b"Content-Length: 18446744073709551615\r\n", b"x" * 1024),
    "two": (b"Content-Length: 5\r\nContent-Length: 9\r\n", b"123456789"),
}


def read_frame(rfile):
    """(opcode, payload) of the client's next frame, None at the end of the connection."""
    first = rfile.read(2)
    if len(first) < 2:
        return None
    n = first[1] & 0x7F
    if n >= 126:
        n = int.from_bytes(rfile.read(2 if n == 126 else 8), "big")
    mask = rfile.read(4) if first[1] & 0x80 else bytes(4)
    payload = rfile.read(n)
    return first[0] & 0x0F, bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def frame(payload):
    """One unmasked text frame, as a server sends it."""
    return head(0x81, len(payload)) + payload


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
        if path == "/cookies":
            batch = parse_qs(urlsplit(self.path).query)["batch"][0]
            self.send_response(200)
            for i in range(50):
                self.send_header("Set-Cookie", "c%s_%d=%s" % (batch, i, "v" * 3900))
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
            return
        if path.startswith("/lying-length/"):
            fields, body = LYING_LENGTHS[path[len("/lying-length/"):]]
            self.wfile.write(b"HTTP/1.1 200 OK\r\n" + fields + b"Connection: close\r\n\r\n" + body)
            self.close_connection = True
            return
        if path.startswith("/violation/"):
            name = path[len("/violation/"):]
            self.upgrade()
            self.wfile.write(VIOLATIONS[name])
            self.wfile.flush()
            code = None
            try:
                while (got := read_frame(self.rfile)) is not None:
                    if got[0] == 8:
                        code = int.from_bytes(got[1][:2], "big") if len(got[1]) >= 2 else 1005
            except OSError:
                pass
            out("violation", name, "close", code, "eof")
            threading.Event().wait()  # its side stays open; the process ends with the test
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
