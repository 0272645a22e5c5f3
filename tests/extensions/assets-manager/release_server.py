#!/usr/bin/env python3
"""Hot-update server for the tests, on 127.0.0.1 and a free port.

Releases are built at start: files, zips (zipfile) and their md5 (hashlib). Routes:
  /latest/version.manifest, /latest/project.manifest   the release chosen by /control?latest=
  /REL/project.manifest                                one release's manifest
  /REL/pkg/PATH                                        an asset's bytes
  /REL/tree                                            {path: md5} of a storage folder holding REL
  /control?latest=REL&fault=PATH&kind=KIND&times=N&delay=SECONDS
  /stats                                               {"maxInFlight": n, "requests": {path: n}}
Fault kinds for the next N requests of PATH (an asset path, or a manifest file name):
404, truncate, wrong (same length, other bytes), stall (no body for a minute), drop (the
connection closed after the status line), garbage (a body that is not JSON), deep (200,000
nested JSON arrays, 400 KB).
Prints the port on the first line of standard output, then serves until killed."""
import hashlib
import io
import json
import sys
import threading
import time
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


def zip_of(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))  # same bytes every time
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return out.getvalue()


def md5(data):
    return hashlib.md5(data).hexdigest()


def release(version, files, zips=None):
    zips = zips or {}
    return {"version": version, "files": files, "zips": zips}


def pack(x, y):
    return {"pack/": b"", "pack/sub/": b"", "pack/x.txt": x, "pack/sub/y.txt": y}


V1_FILES = {"a.txt": b"alpha", "b.txt": b"bravo 1", "dir/c.txt": b"charlie 1", "gone.txt": b"gone"}
RELEASES = {
    "v0": release("0.9", {}),
    "v1": release("1.0", V1_FILES, {"pack.zip": pack(b"x 1", b"y 1")}),
    "v2": release("2.0", {"a.txt": b"alpha", "b.txt": b"bravo 2", "dir/c.txt": b"charlie 2",
                          "new/n.txt": b"new " * 5000}, {"pack.zip": pack(b"x 2", b"y 2")}),
    "same": release("3.0", V1_FILES, {"pack.zip": pack(b"x 1", b"y 1")}),
    "five": release("5.0", {f"f{i}.txt": bytes([65 + i]) * 1000 for i in range(5)}),
    "evilzip": release("6.0", {}, {"evil.zip": {"ok.txt": b"fine", "../escape.txt": b"bad"}}),
}

BLOBS = {}


def blobs(name):
    if name not in BLOBS:
        rel = RELEASES[name]
        out = dict(rel["files"])
        for zname, entries in rel["zips"].items():
            out[zname] = zip_of(entries)
        BLOBS[name] = out
    return BLOBS[name]


state = {"latest": "v1", "faults": {}, "delay": 0.0, "inflight": 0, "maxInFlight": 0, "requests": {}, "epoch": 0}
lock = threading.Lock()


def manifest(name, port, with_assets=True):
    rel = RELEASES[name]
    base = f"http://127.0.0.1:{port}"
    doc = {"packageUrl": f"{base}/{name}/pkg", "remoteManifestUrl": f"{base}/latest/project.manifest",
           "remoteVersionUrl": f"{base}/latest/version.manifest", "version": rel["version"]}
    if with_assets:
        doc["assets"] = {path: {"md5": md5(data), "size": len(data), **({"compressed": True}
                                                                           if path in rel["zips"] else {})}
                         for path, data in blobs(name).items()}
        doc["searchPaths"] = []
    return json.dumps(doc, indent=2).encode()


def tree(name):
    rel = RELEASES[name]
    out = {path: md5(data) for path, data in rel["files"].items()}
    for entries in rel["zips"].values():
        out.update({p: md5(d) for p, d in entries.items() if not p.endswith("/")})
    return json.dumps(out).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, body, status=200, ctype="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def take_fault(self, key):
        with lock:
            fault = state["faults"].get(key)
            if not fault:
                return None
            fault[1] -= 1
            if fault[1] <= 0:
                del state["faults"][key]
            return fault[0]

    def do_GET(self):
        url = urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        port = self.server.server_address[1]
        if parts == ["control"]:
            q = {k: v[0] for k, v in parse_qs(url.query).items()}
            with lock:
                if "reset" in q:
                    # Requests of earlier tests (a stall) still running count no more.
                    state.update(faults={}, delay=0.0, maxInFlight=0, requests={}, inflight=0,
                                 epoch=state["epoch"] + 1)
                if "latest" in q:
                    state["latest"] = q["latest"]
                if "fault" in q:
                    state["faults"][q["fault"]] = [q.get("kind", "404"), int(q.get("times", "1"))]
                if "delay" in q:
                    state["delay"] = float(q["delay"])
            return self.send(b"ok")
        if parts == ["stats"]:
            with lock:
                return self.send(json.dumps({k: state[k] for k in ("maxInFlight", "requests")}).encode())
        name = state["latest"] if parts[0] == "latest" else parts[0]
        if name not in RELEASES:
            return self.send(b"no such release", 404)
        if len(parts) == 2 and parts[1] == "tree":
            return self.send(tree(name))
        if len(parts) == 2 and parts[1] in ("project.manifest", "version.manifest"):
            body = manifest(name, port, parts[1] == "project.manifest")
            return self.serve(parts[1], body)
        if len(parts) >= 3 and parts[1] == "pkg":
            path = "/".join(parts[2:])
            data = blobs(name).get(path)
            if data is None:
                return self.send(b"missing", 404)
            return self.serve(path, data)
        return self.send(b"unknown", 404)

    def serve(self, key, body):
        with lock:
            epoch = state["epoch"]
            state["requests"][key] = state["requests"].get(key, 0) + 1
            state["inflight"] += 1
            state["maxInFlight"] = max(state["maxInFlight"], state["inflight"])
            delay = state["delay"]
        try:
            if delay:
                time.sleep(delay)
            kind = self.take_fault(key)
            if kind == "404":
                return self.send(b"gone", 404)
            if kind == "wrong":
                return self.send(bytes((b + 1) & 0xFF for b in body))
            if kind == "garbage":
                return self.send(b"{not json")
            if kind == "deep":
                return self.send(b"[" * 200000 + b"]" * 200000)
            if kind == "drop":
                # A status line, then nothing: a client cannot take this for a stale reused
                # connection and quietly ask again.
                self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                self.wfile.flush()
                self.close_connection = True
                return
            if kind in ("truncate", "stall"):
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                if kind == "stall":
                    time.sleep(60)
                self.close_connection = True
                return
            return self.send(body)
        finally:
            with lock:
                if state["epoch"] == epoch:
                    state["inflight"] -= 1


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.handle_error = lambda *args: None  # clients that hang up (cancel, abort) are expected
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
