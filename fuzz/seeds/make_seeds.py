#!/usr/bin/env python3
"""Writes the text and archive seed corpora with Python's own writers (gzip, zlib, zipfile,
plistlib, base64), one folder per fuzz target under OUT_DIR. Every seed is valid by
construction; the binary image and texture seeds come from the seed writer program."""
import base64
import datetime
import gzip
import io
import json
import os
import plistlib
import random
import sys
import zipfile
import zlib

rng = random.Random(417)


def put(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def payloads():
    text = b"The quick brown fox jumps over the lazy dog.\n" * 20
    return {
        "text": text,
        "binary": bytes(rng.randrange(256) for _ in range(700)),
        "runs": b"\0" * 5000 + b"\xff" * 3000,
        "short": b"a",
    }


def gzip_seeds(out):
    for name, data in payloads().items():
        for level in (1, 9):
            put(out, "gzip", f"{name}-{level}.gz", gzip.compress(data, compresslevel=level, mtime=0))
        put(out, "gzip", f"{name}.zlib", zlib.compress(data, 6))
    put(out, "gzip", "stored.zlib", zlib.compress(b"stored block", 0))
    # Optional header fields: a file name and a comment-free extra flag set by GzipFile.
    buf = io.BytesIO()
    with gzip.GzipFile(filename="named.txt", mode="wb", fileobj=buf, mtime=0) as f:
        f.write(payloads()["text"])
    put(out, "gzip", "named.gz", buf.getvalue())


def zip_archive(entries, compression, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression=compression) as z:
        z.comment = comment
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
            info.compress_type = compression
            z.writestr(info, data)
    return buf.getvalue()


def zip_seeds(out):
    p = payloads()
    files = [("readme.txt", p["text"]), ("data/blob.bin", p["binary"])]
    put(out, "zip", "stored.zip", zip_archive(files, zipfile.ZIP_STORED))
    put(out, "zip", "deflated.zip", zip_archive(files, zipfile.ZIP_DEFLATED))
    put(out, "zip", "directories.zip",
        zip_archive([("assets/", b""), ("assets/img/", b""), ("assets/img/a.txt", b"a")], zipfile.ZIP_DEFLATED))
    put(out, "zip", "empty-entries.zip", zip_archive([("empty.txt", b""), ("also-empty", b"")], zipfile.ZIP_STORED))
    put(out, "zip", "comment.zip", zip_archive([("x", p["runs"])], zipfile.ZIP_DEFLATED, b"archive comment"))
    put(out, "zip", "many.zip", zip_archive([(f"f{i:02}.txt", bytes([i]) * i) for i in range(20)], zipfile.ZIP_DEFLATED))


def plist_seeds(out):
    docs = {
        "scalars": {"name": "mireth", "count": 42, "negative": -7, "ratio": 0.25, "on": True, "off": False},
        "nested": {"frames": {"a.png": {"frame": "{{0,0},{16,16}}", "rotated": False}},
                   "metadata": {"format": 2, "size": "{64,64}"}, "list": [1, "two", [3.5, {"k": "v"}]]},
        "escaped": {"text": "a < b && c > \"d\" 'e'", "unicode": "\u00e9\u4e2d\U0001f600", "empty": ""},
        "data": {"bytes": b"\x00\x01binary\xff", "when": datetime.datetime(2024, 5, 6, 7, 8, 9)},
        "big": {f"key{i}": i * 1.5 for i in range(50)},
    }
    for name, doc in docs.items():
        put(out, "plist_parse", f"{name}.plist", plistlib.dumps(doc, fmt=plistlib.FMT_XML, sort_keys=True))


def base64_seeds(out):
    for n in (1, 2, 3, 4, 5, 16, 57, 200):
        data = bytes(rng.randrange(256) for _ in range(n))
        put(out, "base64", f"random-{n}.b64", base64.b64encode(data))
    put(out, "base64", "text.b64", base64.b64encode(b"Hello, world! " * 10))
    put(out, "base64", "high-bits.b64", base64.b64encode(bytes(range(256))))


def cookie_seeds(out):
    banner = "# Netscape HTTP Cookie File\n# Lines: domain, subdomains, path, secure, expiry, name, value.\n\n"
    lines = {
        "plain": ["example.com\tFALSE\t/\tFALSE\t0\tsession\tabc123"],
        "subdomains": [".example.com\tTRUE\t/app\tTRUE\t2145916800\tid\tv=1; x"],
        "http-only": ["#HttpOnly_api.example.org\tFALSE\t/\tTRUE\t1999999999\ttoken\tt0k"],
        "empty-value": ["localhost\tFALSE\t/\tFALSE\t0\tflag\t"],
        "several": [f"host{i}.test\tFALSE\t/p{i}\tFALSE\t{1700000000 + i}\tn{i}\tv{i}" for i in range(8)],
    }
    for name, rows in lines.items():
        put(out, "cookie_file", f"{name}.txt", (banner + "\n".join(rows) + "\n").encode())


def uri_seeds(out):
    uris = [
        "ws://example.com/chat", "wss://user:secret@game.example.org:8443/socket?room=7&mode=fast#top",
        "http://127.0.0.1:8080/", "https://[::1]:443/path/to%20file", "ws://h/a/b/../c?x=%2F",
        "wss://host.example/socket.io/1/websocket/abc", "http://example.com?only=query", "https://a.b.c.d.e/",
    ]
    for i, uri in enumerate(uris):
        put(out, "uri_parse", f"uri-{i}.txt", uri.encode())


def css_color_seeds(out):
    colours = ["#f80", "#ff8800", "rgb(255, 128, 0)", "rgba(10,20,30,0.5)", "hsl(120, 50%, 50%)",
               "hsla(240,100%,50%,0.25)", "red", "cornflowerblue", "transparent", "rgb(12.5%, 50%, 100%)"]
    for i, colour in enumerate(colours):
        put(out, "css_color", f"colour-{i}.txt", colour.encode())


def light_probe_seeds(out):
    # Mode, count, then big-endian float triples of clouds in general position; then walk bytes.
    import struct
    for n in (4, 12, 40):
        cloud = b"".join(struct.pack(">fff", *(rng.uniform(-20, 20) for _ in range(3))) for _ in range(n))
        walks = bytes(rng.randrange(256) for _ in range(3 * n + 60))
        put(out, "light_probe", f"cloud-{n}.bin", bytes([0, n]) + cloud + walks)
    # Per-point modes (all free floats) and cell edits as script could make them.
    cloud = b"".join(b"\x00" + struct.pack(">fff", *(rng.uniform(-5, 5) for _ in range(3))) for _ in range(10))
    put(out, "light_probe", "edited.bin", bytes([0xC0, 10]) + cloud + bytes(rng.randrange(256) for _ in range(120)))


def socketio_seeds(out):
    inputs = [
        '42["update","ready"]', '42/room,["update",{"a":1}]', "40", "40/room", "41", "44/room,[\"bad\"]", "2probe",
        "3probe", '5:::{"name":"update","args":["ready"]}', "1::/room", "3:::hello", "4::/room:{}", "7:::oops", "0::",
        '97:0{"sid":"abc","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000}',
    ]
    for i, text in enumerate(inputs):
        put(out, "socketio_frame", f"frame-{i}.txt", text.encode())


def manifest_seeds(out):
    assets = {f"dir/file{i}.png": {"md5": f"{i:032x}", "size": i * 100} for i in range(5)}
    assets["pack.zip"] = {"md5": "f" * 32, "compressed": True, "downloadState": 2}
    full = {"packageUrl": "http://127.0.0.1/pkg", "remoteManifestUrl": "http://127.0.0.1/project.manifest",
            "remoteVersionUrl": "https://127.0.0.1/version.manifest", "version": "1.2.3",
            "groupVersions": {"1": "1.0", "2": "1.1"}, "engineVersion": "3.8", "updating": True,
            "assets": assets, "searchPaths": ["", "sub/", "more"]}
    put(out, "manifest_parse", "full.json", json.dumps(full, indent=4).encode())
    put(out, "manifest_parse", "version.json", json.dumps({"version": "2.0", "remoteVersionUrl": ""}).encode())
    put(out, "manifest_parse", "empty.json", b"{}")


def spine_seeds(out):
    # Our Spine test fixtures, JSON and the binary our test-only writer made from them.
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "layers", "spine",
                            "fixtures")
    for name in sorted(os.listdir(fixtures)):
        target = {".json": "spine_json", ".skel": "spine_skel"}.get(os.path.splitext(name)[1])
        if target is None or name == "expected.json":
            continue
        with open(os.path.join(fixtures, name), "rb") as f:
            put(out, target, name, f.read())


WRITERS = {
    "base64": base64_seeds,
    "cookie_file": cookie_seeds,
    "css_color": css_color_seeds,
    "gzip": gzip_seeds,
    "light_probe": light_probe_seeds,
    "manifest_parse": manifest_seeds,
    "plist_parse": plist_seeds,
    "socketio_frame": socketio_seeds,
    "spine": spine_seeds,
    "uri_parse": uri_seeds,
    "zip": zip_seeds,
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds.py OUT_DIR")
    for write in WRITERS.values():
        write(sys.argv[1])


if __name__ == "__main__":
    main()
