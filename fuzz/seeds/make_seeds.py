#!/usr/bin/env python3
"""Writes the text and archive seed corpora with Python's own writers (gzip, zlib, zipfile,
plistlib, base64), one folder per fuzz target under OUT_DIR. Every seed is valid by
construction, except those in a target's "refused" folder, which are broken on purpose so the
fuzzer starts next to the error paths; the binary image and texture seeds come from the seed
writer program."""
import base64
import datetime
import gzip
import io
import json
import os
import plistlib
import random
import struct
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


def deflate_raw(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, flushes=1, wbits=15):
    """A raw deflate stream; with flushes > 1 the data is cut into parts joined by full flushes
    (an empty stored block each), so one stream holds several blocks."""
    c = zlib.compressobj(level, zlib.DEFLATED, -wbits, 8, strategy)
    step = max(1, len(data) // flushes)
    parts = [c.compress(data[i:i + step]) + c.flush(zlib.Z_FULL_FLUSH) for i in range(0, len(data), step)]
    return b"".join(parts) + c.flush()


def zlib_header(cmf, flevel=2):
    """The two header bytes with a correct check, whatever the method and window say."""
    flg = flevel << 6
    flg |= 31 - ((cmf << 8 | flg) % 31)
    return bytes([cmf, flg])


def zlib_stream(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, wbits=15, flushes=1):
    header = zlib_header(0x08 | (wbits - 8) << 4, {0: 0, 1: 0, 9: 3}.get(level, 2))
    return header + deflate_raw(data, level, strategy, flushes, wbits) + struct.pack(">I", zlib.adler32(data))


GZIP_FTEXT, GZIP_FHCRC, GZIP_FEXTRA, GZIP_FNAME, GZIP_FCOMMENT = 1, 2, 4, 8, 16


def gzip_member(data, flags=0, extra=b"", name=b"", comment=b"", level=6, strategy=zlib.Z_DEFAULT_STRATEGY,
                os_byte=3, xfl=0, mtime=0):
    header = b"\x1f\x8b\x08" + bytes([flags]) + struct.pack("<I", mtime) + bytes([xfl, os_byte])
    if flags & GZIP_FEXTRA:
        header += struct.pack("<H", len(extra)) + extra
    if flags & GZIP_FNAME:
        header += name + b"\0"
    if flags & GZIP_FCOMMENT:
        header += comment + b"\0"
    if flags & GZIP_FHCRC:
        header += struct.pack("<H", zlib.crc32(header) & 0xFFFF)
    trailer = struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)
    return header + deflate_raw(data, level, strategy) + trailer


def flip(data, at, mask=0xFF):
    return data[:at] + bytes([data[at] ^ mask]) + data[at + 1:]


def gzip_seeds(out):
    p = payloads()
    for name, data in p.items():
        for level in (1, 9):
            put(out, "gzip", f"{name}-{level}.gz", gzip.compress(data, compresslevel=level, mtime=0))
        put(out, "gzip", f"{name}.zlib", zlib.compress(data, 6))
    put(out, "gzip", "stored.zlib", zlib.compress(b"stored block", 0))
    # Optional header fields: a file name and a comment-free extra flag set by GzipFile.
    buf = io.BytesIO()
    with gzip.GzipFile(filename="named.txt", mode="wb", fileobj=buf, mtime=0) as f:
        f.write(p["text"])
    put(out, "gzip", "named.gz", buf.getvalue())

    # Every block kind, in both wrappers: stored (also longer than one stored block holds), fixed
    # and dynamic Huffman codes, and streams of several blocks joined by flushes.
    text, mixed = p["text"], p["text"] + p["binary"] + p["runs"]
    blocks = {
        "stored": dict(level=0), "fixed": dict(strategy=zlib.Z_FIXED), "dynamic": dict(level=9),
        "huffman-only": dict(strategy=zlib.Z_HUFFMAN_ONLY), "rle": dict(strategy=zlib.Z_RLE),
    }
    for kind, options in blocks.items():
        put(out, "gzip", f"block-{kind}.zlib", zlib_stream(mixed, **options))
        put(out, "gzip", f"block-{kind}.gz", gzip_member(mixed, **options))
    put(out, "gzip", "stored-long.zlib", zlib_stream(bytes(rng.randrange(256) for _ in range(70000)), level=0))
    put(out, "gzip", "several-blocks.zlib", zlib_stream(mixed, flushes=5))
    put(out, "gzip", "several-fixed.zlib", zlib_stream(text, strategy=zlib.Z_FIXED, flushes=3))
    put(out, "gzip", "empty.zlib", zlib_stream(b""))
    put(out, "gzip", "empty.gz", gzip_member(b""))
    for wbits in (9, 12):
        put(out, "gzip", f"window-{wbits}.zlib", zlib_stream(mixed, wbits=wbits))
    # Output beyond the first read of a gzip file (512 KiB) and the memory hint: both buffers grow.
    put(out, "gzip", "large.gz", gzip_member(b"\0" * (520 * 1024), level=9))

    # Every gzip header field, alone and together.
    fields = {
        "text-flag": dict(flags=GZIP_FTEXT),
        "extra": dict(flags=GZIP_FEXTRA, extra=b"AP\x04\x00abcdZZ\x00\x00"),
        "name": dict(flags=GZIP_FNAME, name=b"file.txt"),
        "comment": dict(flags=GZIP_FCOMMENT, comment=b"a comment"),
        "header-crc": dict(flags=GZIP_FHCRC),
        "all-fields": dict(flags=31, extra=b"xy\x02\x00ok", name=b"n", comment=b"c", xfl=2, os_byte=255,
                           mtime=1700000000),
    }
    for name, options in fields.items():
        put(out, "gzip", f"header-{name}.gz", gzip_member(text, **options))

    # Two members in a row, and data after the end of a stream (both are read as one stream).
    put(out, "gzip", "two-members.gz", gzip_member(b"first\n") + gzip_member(b"second\n", level=0))
    put(out, "gzip", "trailing-bytes.gz", gzip_member(text) + b"\0\0junk after the stream")
    put(out, "gzip", "trailing-bytes.zlib", zlib_stream(text) + b"junk")

    # Broken on purpose: checksums, lengths and headers that are wrong, and cut streams. A stream
    # made against a preset dictionary but read without it refers back before its start.
    with_dictionary = zlib.compressobj(9, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY, zdict=text)
    far_reference = with_dictionary.compress(text) + with_dictionary.flush()
    good_zlib, good_gz, stored_zlib = zlib_stream(mixed), gzip_member(mixed, flags=GZIP_FHCRC), zlib_stream(text, level=0)
    refused = {
        "bad-adler.zlib": flip(good_zlib, len(good_zlib) - 1),
        "bad-crc.gz": flip(good_gz, len(good_gz) - 5),
        "bad-size.gz": flip(good_gz, len(good_gz) - 1),
        "bad-header-crc.gz": flip(good_gz, 11),
        "bad-header-check.zlib": flip(good_zlib, 1, 0x01),
        "bad-method.zlib": zlib_header(0x77) + good_zlib[2:],
        "bad-window.zlib": zlib_header(0x88) + good_zlib[2:],
        "preset-dictionary.zlib": bytes([0x78, 0xBB]) + struct.pack(">I", 1) + good_zlib[2:],
        "reserved-flags.gz": good_gz[:3] + bytes([0xE0]) + good_gz[4:],
        "block-type-3.zlib": bytes([0x78, 0x9C, 0x07]) + good_zlib[3:],
        "stored-length-mismatch.zlib": flip(stored_zlib, 4),
        "distance-too-far.zlib": bytes([0x78, 0x9C]) + far_reference + struct.pack(">I", zlib.adler32(text)),
        "cut-body.zlib": good_zlib[: len(good_zlib) // 2],
        "cut-trailer.gz": good_gz[:-3],
        "header-only.gz": good_gz[:10],
        "damaged-codes.zlib": flip(zlib_stream(mixed, level=9), 5, 0x5A),
    }
    for name, data in refused.items():
        put(out, "gzip/refused", name, data)


def oxz_header(length, magic=b"OXZ!", method=0, version=0, reserved=b"\0\0\0\0"):
    return magic + struct.pack(">HH", method, version) + reserved + struct.pack(">I", length)


def oxz_seeds(out):
    p = payloads()
    data = p["text"] + p["binary"]
    body = zlib.compress(data, 9)
    # Every header field: both magics, every version each accepts, the reserved bytes, a declared
    # length above the true one, and one far beyond what the payload can inflate to.
    headers = {
        "v0": oxz_header(len(data)), "v1": oxz_header(len(data), version=1), "v2": oxz_header(len(data), version=2),
        "p-v0": oxz_header(len(data), magic=b"OXZp"),
        "reserved-set": oxz_header(len(data), reserved=b"\xde\xad\xbe\xef"),
        "declared-larger": oxz_header(len(data) + 100), "declared-huge": oxz_header(0xFFFFFFFF),
    }
    for name, header in headers.items():
        put(out, "oxz", f"header-{name}.oxz", header + body)
    # Payload block kinds, and bytes after the end of the payload's stream.
    put(out, "oxz", "payload-stored.oxz", oxz_header(len(data)) + zlib_stream(data, level=0))
    put(out, "oxz", "payload-fixed.oxz", oxz_header(len(data)) + zlib_stream(data, strategy=zlib.Z_FIXED))
    put(out, "oxz", "payload-blocks.oxz", oxz_header(len(data)) + zlib_stream(data, flushes=4))
    put(out, "oxz", "trailing-bytes.oxz", oxz_header(len(data)) + body + b"trailing")

    refused = {
        "version-3.oxz": oxz_header(len(data), version=3) + body,
        "p-version-1.oxz": oxz_header(len(data), magic=b"OXZp", version=1) + body,
        "method-1.oxz": oxz_header(len(data), method=1) + body,
        "bad-magic.oxz": oxz_header(len(data), magic=b"OXY!") + body,
        "bad-kind.oxz": oxz_header(len(data), magic=b"OXZ?") + body,
        "short-header.oxz": oxz_header(len(data))[:15],
        "header-only.oxz": oxz_header(len(data)),
        "declared-smaller.oxz": oxz_header(len(data) - 1) + body,
        "declared-zero.oxz": oxz_header(0) + body,
        "bad-adler.oxz": oxz_header(len(data)) + flip(body, len(body) - 1),
        "cut-payload.oxz": oxz_header(len(data)) + body[: len(body) // 2],
    }
    for name, blob in refused.items():
        put(out, "oxz/refused", name, blob)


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
        # plistlib writes one dictionary named by every entry, and 2^63 as a 16-byte integer.
        "shared": {"items": [{"name": "x", "value": 1}] * 1000},
        "wide": {"cut": 8589934599, "past63": 2 ** 63, "lowest": -2 ** 63, "fits": -2 ** 31},
    }
    for name, doc in docs.items():
        put(out, "plist_parse", f"{name}.plist", plistlib.dumps(doc, fmt=plistlib.FMT_XML, sort_keys=True))
        put(out, "plist_parse", f"{name}.bplist", plistlib.dumps(doc, fmt=plistlib.FMT_BINARY, sort_keys=True))
    # Values no 64-bit integer or double holds.
    xml = plistlib.dumps({"k": 1}, fmt=plistlib.FMT_XML)
    for name, text in {"past64": b"99999999999999999999", "notanumber": b"12abc"}.items():
        put(out, "plist_parse/refused", f"{name}.plist", xml.replace(b"<integer>1</integer>", b"<integer>" + text + b"</integer>"))
    put(out, "plist_parse/refused", "pastdouble.plist", xml.replace(b"<integer>1</integer>", b"<real>1e999</real>"))


def base64_seeds(out):
    for n in (1, 2, 3, 4, 5, 16, 57, 200):
        data = bytes(rng.randrange(256) for _ in range(n))
        put(out, "base64", f"random-{n}.b64", base64.b64encode(data))
    put(out, "base64", "text.b64", base64.b64encode(b"Hello, world! " * 10))
    put(out, "base64", "high-bits.b64", base64.b64encode(bytes(range(256))))
    data = bytes(rng.randrange(256) for _ in range(300))
    # Line breaks as MIME (76 columns, CRLF) and PEM (64 columns, LF) write them, other characters
    # outside the alphabet that are skipped, missing padding, and text after the padding.
    put(out, "base64", "mime-lines.b64", base64.encodebytes(data).replace(b"\n", b"\r\n"))
    pem = base64.b64encode(data)
    put(out, "base64", "pem-lines.b64", b"\n".join(pem[i:i + 64] for i in range(0, len(pem), 64)) + b"\n")
    put(out, "base64", "spaced.b64", b" \t".join(pem[i:i + 4] for i in range(0, 40, 4)))
    put(out, "base64", "url-safe-skipped.b64", base64.urlsafe_b64encode(data[:30]))
    put(out, "base64", "control-bytes.b64", b"\x00QU\xffJD\x7fREVG\x80")
    for n in (4, 5):  # one and two padding characters left out
        put(out, "base64", f"unpadded-{n}.b64", base64.b64encode(data[:n]).rstrip(b"="))
    put(out, "base64", "after-padding.b64", base64.b64encode(b"ab") + b"QUJD==more")
    put(out, "base64", "early-padding.b64", b"QUJD=QUJD")
    # A padding character where fewer than two of a group's characters came: refused.
    refused = {"one-char-then-pad": b"QUJDQ===", "pad-only": b"====", "pad-first": b"=QUJD", "no-alphabet": b"!!!\n"}
    for name, blob in refused.items():
        put(out, "base64/refused", f"{name}.b64", blob)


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
    # Nesting: 100 levels in a member the manifest does not read are taken; 200,000 (400 KB) are
    # refused as the parse goes.
    def nested(levels):
        return b"[" * levels + b"]" * levels
    put(out, "manifest_parse", "nested.json", b'{"version":"1.0","extra":' + nested(100) + b',"assets":{}}')
    put(out, "manifest_parse/refused", "deep.json", b'{"version":"1.0","assets":{"a":{"md5":"1","x":' +
        nested(200000) + b"}}}")


def dragonbones_seeds(out):
    mesh = {"type": "mesh", "name": "cloth", "vertices": [0, 0, 10, 0, 0, 10, 10, 10],
            "uvs": [0, 0, 1, 0, 0, 1, 1, 1], "triangles": [0, 1, 2, 2, 1, 3]}
    weighted = {"type": "mesh", "name": "skinned", "vertices": [0, 0, 4, 0, 0, 4], "uvs": [0, 0, 1, 0, 0, 1],
                "triangles": [0, 1, 2], "slotPose": [1, 0, 0, 1, 2, 3],
                "bonePose": [1, 1, 0, 0, 1, 10, 0, 2, 0, 1, -1, 0, 0, 5],
                "weights": [2, 1, 0.5, 2, 0.5, 1, 2, 1.0, 1, 1, 1.0]}
    boxes = [{"type": "boundingBox", "name": "hit", "width": 8, "height": 6},
             {"type": "boundingBox", "name": "round", "subType": "ellipse", "width": 4, "height": 2},
             {"type": "boundingBox", "name": "poly", "subType": "polygon", "vertices": [-1, -2, 3, -2, 3, 5],
              "bonePose": [0, 1, 0, 0, 1, 0, 0], "weights": [1, 0, 1, 1, 0, 1, 1, 0, 1]}]
    armature = {
        "name": "body", "type": "Armature", "aabb": {"x": -10, "y": -20, "width": 40, "height": 50},
        "defaultActions": [{"gotoAndPlay": "walk"}],
        "bone": [{"name": "arm", "parent": "root", "length": 12, "inheritScale": False,
                  "transform": {"x": 5, "y": -3, "skX": 30, "skY": 90, "scX": 2, "scY": -1}},
                 {"name": "root"}, {"name": "hand", "parent": "arm"}],
        "slot": [{"name": "torso", "parent": "root"},
                 {"name": "sleeve", "parent": "arm", "displayIndex": -1, "blendMode": "add",
                  "color": {"aM": 50, "gO": -255}}],
        "skin": [{"slot": [
            {"name": "torso", "display": [{"name": "torso_png", "pivot": {"x": 0, "y": 1}},
                                          {"type": "armature", "name": "gem", "path": "gem"}, mesh]},
            {"name": "sleeve", "display": [weighted, {"type": "mesh", "name": "linked", "share": "cloth"}] + boxes}]}],
        "ik": [{"bone": "hand", "target": "root", "chain": 1, "weight": 0.5}, {"bone": "arm", "target": "hand"}],
        "animation": [{"name": "walk", "duration": 15, "playTimes": 0, "fadeInTime": 0.25}, {"name": "idle"}]}
    data = {"name": "hero", "version": "5.5", "compatibleVersion": "5.5", "frameRate": 30,
            "armature": [armature, {"name": "gem", "frameRate": 60}]}
    put(out, "dragonbones_json", "export.json", json.dumps(data, indent=1).encode())
    put(out, "dragonbones_json", "minimal.json", json.dumps({"version": "5.5", "armature": [{"name": "a"}]}).encode())
    atlas = {"name": "hero", "imagePath": "hero_tex.png", "width": 256, "height": 128, "scale": 0.5,
             "SubTexture": [{"name": "torso", "x": 2, "y": 4, "width": 30, "height": 60, "rotated": True,
                             "frameX": -1, "frameY": -2, "frameWidth": 64, "frameHeight": 34},
                            {"name": "sleeve", "x": 40, "y": 0, "width": 16, "height": 16}]}
    put(out, "dragonbones_json", "atlas.json", json.dumps(atlas).encode())
    animated = dict(data)
    animated["armature"] = [dict(armature, animation=dragonbones_animations()), {"name": "gem", "frameRate": 60}]
    put(out, "dragonbones_json", "animated.json", json.dumps(animated, indent=1).encode())
    for name, seed in (("export.json", data), ("animated.json", animated)):
        put(out, "dragonbones_runtime", name, json.dumps(seed, indent=1).encode())
    # The JSON fixtures of the tests, as the tests hold them.
    tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "layers", "dragonbones")
    for header in ("Fixtures.h", "AnimatedFixture.h", "PlayFixtures.h"):
        with open(os.path.join(tests, header), encoding="utf-8") as f:
            text = f.read()
        start = text.find('R"json(')
        for number in range(text.count('R"json(')):
            start += len('R"json(')
            end = text.index(')json"', start)
            name = header.replace(".h", ".json" if number == 0 else "-%d.json" % number)
            put(out, "dragonbones_json", name, text[start:end].encode())
            start = text.find('R"json(', end)


def dragonbones_animations():
    # Every timeline kind, each tween kind, events and sound events, IK and draw order.
    line, curve = {"tweenEasing": 0}, {"curve": [0.25, 0.1, 0.25, 1]}
    return [
        {"name": "walk", "duration": 15, "playTimes": 0, "fadeInTime": 0.25,
         "frame": [{"duration": 5, "actions": [{"type": 10, "name": "step", "bone": "arm", "ints": [1],
                                                "floats": [0.5], "strings": ["a"]}]},
                   {"duration": 10, "actions": [{"type": 11, "name": "thud"}, {"type": 0, "name": "idle"}]}],
         "zOrder": {"frame": [{"duration": 8, "zOrder": [0, 1]}, {"duration": 7}]},
         "bone": [{"name": "arm", "scale": 2, "offset": 0.25,
                   "translateFrame": [dict(line, duration=5, x=3), dict(curve, duration=10, y=-4), {"duration": 0}],
                   "rotateFrame": [{"duration": 5, "tweenEasing": -1, "rotate": 30, "clockwise": 2},
                                   {"duration": 10, "tweenEasing": 2, "rotate": -170, "skew": 10}],
                   "scaleFrame": [{"duration": 15, "tweenEasing": 1, "x": 2, "y": -1}]}],
         "slot": [{"name": "torso", "displayFrame": [{"duration": 5, "value": 1}, {"duration": 10, "value": -1}],
                   "colorFrame": [dict(line, duration=15, color={"aM": 50, "rO": 20}), {"duration": 0}]}],
         "ffd": [{"name": "skinned", "slot": "sleeve", "frame": [dict(line, duration=15),
                                                                 {"duration": 0, "offset": 1, "vertices": [1, 2, 3]}]},
                 {"name": "cloth", "slot": "torso", "frame": [dict(curve, duration=15, vertices=[1, 1]), {"duration": 0}]}],
         "ik": [{"name": "hand", "frame": [dict(line, duration=15, weight=0.2), {"duration": 0, "bendPositive": False}]}]},
        {"name": "idle"}]


def dragonbones_binary_seeds(out):
    # Our JSON fixtures as our test-only writer turned them into .dbbin, and copies broken on purpose.
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "layers", "dragonbones",
                            "fixtures")
    for name in sorted(os.listdir(fixtures)):
        if name.endswith(".dbbin"):
            with open(os.path.join(fixtures, name), "rb") as f:
                blob = f.read()
            for target in ("dragonbones_binary", "dragonbones_runtime"):  # the factory reads .dbbin too
                put(out, target, name, blob)
    with open(os.path.join(fixtures, "armature.dbbin"), "rb") as f:
        good = f.read()
    (length,) = struct.unpack_from("<I", good, 8)
    header = json.loads(good[12:12 + length])
    blocks = good[12 + length:]

    def rebuild(edit, header=header, blocks=blocks):
        changed = json.loads(json.dumps(header))
        edit(changed)
        text = json.dumps(changed).encode()
        text += b" " * (-(12 + len(text)) % 4)
        return b"DBDT\0\0\0\1" + struct.pack("<I", len(text)) + text + blocks

    def display(h, name):
        for slot in h["armature"][0]["skin"][0]["slot"]:
            for item in slot["display"]:
                if item.get("name") == name:
                    return item
        raise KeyError(name)

    ints = header["offset"][1] // 2
    refused = {
        "tag": b"DBDX" + good[4:],
        "short": good[:10],
        "header-past-end": good[:8] + struct.pack("<I", len(good)) + good[12:],
        "blocks-cut": good[:-8],
        "odd-int-block": rebuild(lambda h: h["offset"].__setitem__(1, 3)),
        "five-blocks": rebuild(lambda h: h.__setitem__("offset", h["offset"][:10])),
        "mesh-offset-past-ints": rebuild(lambda h: display(h, "cloth").__setitem__("offset", ints - 2)),
        "mesh-without-offset": rebuild(lambda h: display(h, "cloth").pop("offset")),
        "polygon-on-mesh-record": rebuild(lambda h: display(h, "poly").__setitem__("offset", display(h, "cloth")["offset"])),
    }
    for name, blob in refused.items():
        put(out, "dragonbones_binary/refused", name + ".dbbin", blob)
    # Broken timelines of the animated fixture: header lists and a timeline record.
    with open(os.path.join(fixtures, "animated.dbbin"), "rb") as f:
        animated = f.read()
    (length,) = struct.unpack_from("<I", animated, 8)
    animated_header = json.loads(animated[12:12 + length])
    animated_blocks = animated[12 + length:]
    translate = animated_header["armature"][0]["animation"][0]["bone"]["arm"][1]
    keyless = bytearray(animated_blocks)
    struct.pack_into("<H", keyless, animated_header["offset"][10] + (translate + 2) * 2, 0)

    def edit_all(edit):
        return rebuild(lambda h: edit(h["armature"][0]["animation"][0]), animated_header, animated_blocks)

    # Taken: timelines of a bone the armature lacks are skipped; colours read from a 7th block
    # (a copy of the int block, so the colour key frames' offsets hold).
    put(out, "dragonbones_binary", "orphan-timelines.dbbin",
        edit_all(lambda a: a["bone"].__setitem__("ghost", a["bone"]["arm"])))
    int_start, int_length = animated_header["offset"][0], animated_header["offset"][1]
    with_colors = json.loads(json.dumps(animated_header))
    with_colors["offset"] += [len(animated_blocks), int_length]
    color_blocks = animated_blocks + animated_blocks[int_start:int_start + int_length]
    color_blocks += b"\0" * (-len(color_blocks) % 4)
    put(out, "dragonbones_binary", "color-block.dbbin", rebuild(lambda h: None, with_colors, color_blocks))
    timeline_refused = {
        "action-past-timelines": edit_all(lambda a: a.__setitem__("action", 60000)),
        "bone-type-in-slot-list": edit_all(lambda a: a["slot"]["body"].__setitem__(0, 11)),
        "keyless-timeline": animated[:12 + length] + bytes(keyless),
    }
    for name, blob in timeline_refused.items():
        put(out, "dragonbones_binary/refused", name + ".dbbin", blob)


def spine_seeds(out):
    # Our Spine test fixtures, JSON and the binary our test-only writer made from them.
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "layers", "spine",
                            "fixtures")
    for name in sorted(os.listdir(fixtures)):
        target = {".json": "spine_json", ".skel": "spine_skel"}.get(os.path.splitext(name)[1])
        if target is None or name.endswith("expected.json"):  # reference figures, not skeletons
            continue
        with open(os.path.join(fixtures, name), "rb") as f:
            put(out, target, name, f.read())


def layout_chain(depth, name_bytes):
    """A chain of stages, each the child of the one before: what the graph costs grows with the
    depth times the names' bytes, so the fuzzer starts from the size-driven paths too."""
    num = lambda x: struct.pack("<d", x)
    out = [num(depth), num(depth - 1), num(depth), num(0)]
    for v in range(depth):
        name = bytes([ord("a") + v % 26]) * name_bytes
        out += [num(0), num(4294967295 if v == 0 else v - 1), num(len(name)), name, num(0) * 4]
    return b"".join(out) + num(0) * 5


def layout_graph_seeds(out):
    # The layout-graph blobs of the tests: those that load, and the refused ones.
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "renderer", "pipeline",
                            "render-graph", "fixtures")
    for folder, target in (("", "layout_graph_blob"), ("quirks", "layout_graph_blob"),
                           ("refused", "layout_graph_blob/refused")):
        for name in sorted(os.listdir(os.path.join(fixtures, folder))):
            if name.endswith(".layoutgraph"):
                with open(os.path.join(fixtures, folder, name), "rb") as f:
                    put(out, target, name, f.read())
    # Deep chains: one whose paths fit what its size allows, one whose paths would not.
    put(out, "layout_graph_blob", "deep_chain.layoutgraph", layout_chain(400, 8))
    put(out, "layout_graph_blob/refused", "deep_chain_long_names.layoutgraph", layout_chain(3000, 40))


def layout_qualifier_seeds(out):
    head = "#version 450\nlayout(location = 0) out vec4 o;\n"
    seeds = {
        "block.frag": head + "layout(std140) uniform Constants { vec4 mainColor; };\nvoid main() { o = mainColor; }\n",
        "subpass.frag": head + "layout(input_attachment_index = 0) uniform subpassInput gbuffer;\n"
                        "void main() { o = subpassLoad(gbuffer); }\n",
        "sampler.frag": head + "  uniform sampler2D mainTexture;\nvoid main() { o = texture(mainTexture, vec2(0)); }\n",
        "comments.frag": head + "// a uniform block;\n/* buffer */ layout(std140) uniform Constants { vec4 c; };\n",
        "storage.comp": "#version 450\nlayout(std430) buffer Particles { vec4 p[]; };\nvoid main() {}\n",
        "cut.frag": "x; layout(std140 uniform Constants {",
    }
    for name, text in seeds.items():
        put(out, "layout_qualifier_rewrite", name, text.encode())


WRITERS = {
    "base64": base64_seeds,
    "cookie_file": cookie_seeds,
    "css_color": css_color_seeds,
    "dragonbones_json": dragonbones_seeds,
    "dragonbones_binary": dragonbones_binary_seeds,
    "gzip": gzip_seeds,
    "layout_graph_blob": layout_graph_seeds,
    "layout_qualifier_rewrite": layout_qualifier_seeds,
    "light_probe": light_probe_seeds,
    "oxz": oxz_seeds,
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
