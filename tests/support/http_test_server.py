#!/usr/bin/env python3
"""HTTP(S) server for the network tests, on 127.0.0.1 and a free port.

Prints the port on the first line of standard output, then serves until killed or until the
test process that started it is gone (a crashed test must not leave it holding its output).
Usage: http_test_server.py [--host ADDRESS] [CERT KEY]   (with both, it speaks TLS)
"""
import base64
import gzip
import json
import os
import socketserver
import ssl
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

ORDER = []
ORDER_LOCK = threading.Lock()
# What the file route saw: requests in flight at once (the most), and the range fields sent.
STATS = {"active": 0, "maxActive": 0, "ranges": [], "ifRanges": [], "endlessBytes": 0, "endlessOpen": 0}


def tiny_png():
    """A 1x1 RGBA PNG of the colour (1, 2, 3, 4)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"\x00\x01\x02\x03\x04")) + chunk(b"IEND", b""))


def base36(i):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    text = ""
    while True:
        text = digits[i % 36] + text
        i //= 36
        if not i:
            return text.encode()


def file_bytes(size, seed):
    pattern = bytes((i * 7 + seed) % 256 for i in range(256))
    return (pattern * (size // 256 + 1))[:size]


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
        elif route == "endless":
            self.serve_endless(int(query.get("chunk", ["65536"])[0]), int(query.get("ms", ["0"])[0]) / 1000.0)
        elif route == "manyheaders":
            # n names of base-36 digits, each given twice ("name:a", "name:b"): 2n short fields.
            names = [base36(i) for i in range(int(query.get("n", ["100"])[0]))]
            self.raw(b"HTTP/1.1 200 OK\r\n" + b"".join(b"%s:a\r\n%s:b\r\n" % (k, k) for k in names) +
                     b"Content-Length: 2\r\n\r\nok")
        elif route == "deep":
            n = int(query.get("n", ["1000"])[0])
            self.reply(200, b"[" * n + b"]" * n, [("Content-Type", "application/json")])
        elif route == "bigheader":
            self.raw(b"HTTP/1.1 200 OK\r\nX-Big: " + b"a" * int(query.get("bytes", ["2097152"])[0]) +
                     b"\r\nContent-Length: 2\r\n\r\nok")
        elif route == "redirect":
            self.reply(302, b"", [("Location", query["to"][0])])
        elif route == "gzip":
            data = b"compressed " * 100
            self.reply(200, gzip.compress(data), [("Content-Encoding", "gzip")])
        elif route == "setcookie":
            self.reply(200, b"c", [("Set-Cookie", c) for c in query.get("c", [])])
        elif route == "cookies":
            self.reply(200, (self.headers.get("Cookie") or "").encode())
        elif route == "file":
            self.serve_file(int(parts[1]), query)
        elif route == "png":
            self.reply(200, tiny_png(), [("Content-Type", "image/png")])
        elif route == "stats":
            with ORDER_LOCK:
                self.reply(200, json.dumps(STATS).encode())
        elif route == "order":
            with ORDER_LOCK:
                self.reply(200, json.dumps(ORDER).encode())
        else:
            self.reply(404, b"no such route")

    def serve_file(self, size, query):
        """A body of size bytes with an ETag, honouring Range and If-Range.

        Query: etag (default v1), seed (changes the bytes), norange=1 (Range ignored),
        cut=N (a whole-body answer stops after N bytes and closes), ms=N (pause per 4 KiB).
        """
        etag = '"%s"' % query.get("etag", ["v1"])[0]
        data = file_bytes(size, int(query.get("seed", ["3"])[0]))
        asked = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        with ORDER_LOCK:
            STATS["active"] += 1
            STATS["maxActive"] = max(STATS["maxActive"], STATS["active"])
            STATS["ranges"].append(asked)
            STATS["ifRanges"].append(if_range)
        try:
            start = 0
            if asked and asked.startswith("bytes=") and "norange" not in query and (if_range in (None, etag)):
                start = int(asked[6:].split("-")[0])
            status = 206 if start else 200
            self.send_response(status)
            self.send_header("ETag", etag)
            self.send_header("Content-Length", str(size - start))
            if start:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
            self.end_headers()
            body = data[start:]
            cut = int(query["cut"][0]) if "cut" in query and not start else None
            pause = int(query.get("ms", ["0"])[0]) / 1000.0
            for offset in range(0, len(body), 4096):
                chunk = body[offset:offset + 4096]
                if cut is not None and offset + len(chunk) > cut:
                    self.wfile.write(chunk[:max(0, cut - offset)])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(chunk)
                if pause:
                    self.wfile.flush()
                    time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            with ORDER_LOCK:
                STATS["active"] -= 1

    def serve_endless(self, chunk, pause):
        """A chunked body that never ends: chunks of chunk bytes, pause seconds apart; the bytes
        written and the bodies still open are counted in the stats."""
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        data = b"%x\r\n" % chunk + b"e" * chunk + b"\r\n"
        with ORDER_LOCK:
            STATS["endlessOpen"] += 1
        try:
            while True:
                self.wfile.write(data)
                self.wfile.flush()
                with ORDER_LOCK:
                    STATS["endlessBytes"] += chunk
                if pause:
                    time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            with ORDER_LOCK:
                STATS["endlessOpen"] -= 1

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
    threading.Thread(target=exit_with_parent, args=(os.getppid(),), daemon=True).start()
    server.serve_forever()


def exit_with_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
