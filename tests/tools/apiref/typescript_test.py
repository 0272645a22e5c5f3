#!/usr/bin/env python3
"""The reference's TypeScript declarations checked by the TypeScript compiler: the file itself
under --strict; the bundles of the guide and the topic pages checked against it (--checkJs), which
give exactly the findings listed below; a few wrong uses it must refuse; and, with "documented",
that every class, function and member those bundles use, or the pages' code names, has a doc
comment.

usage: typescript_test.py checks|documented APIREF DECL_DIR DOCS_DIR SRC_DIR...
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# What the checker finds in the bundles that is no fault of the declarations: (file under docs/,
# error code, the line's text). The failures bundle makes refused calls on purpose.
BUNDLE_FINDINGS = [
    ("2d/layer.js", "TS2345", "this.unmarked.push(node);"),  # the list starts with a scene: TypeScript takes it for scenes
    ("2d/layer.js", "TS2339", "entity.block = block;"),  # the bundle's own property on the entity
    ("2d/layer.js", "TS2339", "if (!pixels || pixels.length < width * height * 4) return null;"),  # set by a callback
    ("failures/main.js", "TS2554", "var got = jsb.saveImageData(new Uint8Array(4));"),
    ("failures/main.js", "TS2575", "var got = new jsb.Node('n').setWorldPosition(1, 2);"),
    ("failures/main.js", "TS2345", "node.setLayer('not a number');"),
    ("failures/main.js", "TS2531", "null.thing = 1;"),
]

# Uses the declarations must refuse: a member that is not there, a wrong argument type or count,
# a wrong field type in an object literal, a handler given the wrong kind of value.
REFUSED = [
    ("jsb.Root.getInstance().noSuchMember();", "TS2339"),
    ("new jsb.Node('n').setWorldPosition('a', 'b', 'c');", "TS2345"),
    ("new jsb.Node('n').setEulerAngles({ x: 'a' });", "TS2322"),
    ("jsb.loadImage('a.png');", "TS2554"),
    ("new jsb.XMLHttpRequest().onload = 3;", "TS2322"),
    ("gfx.DeviceManager.create().noSuchDeviceMember;", "TS2339"),
]
# Uses it must take: literals where records and math values are taken, a setter given a literal.
TAKEN = """
var node = new jsb.Node('n');
node.setWorldPosition({ x: 1, y: 2, z: 3 });
node.setWorldPosition(1, 2, 3);
var camera = jsb.Root.getInstance().createCamera();
camera.clearColor = { x: 0, y: 0, z: 0, w: 1 };
var model = new jsb.Model();
model.createBoundingShape({ x: -1, y: -1, z: -1 }, { x: 1, y: 1, z: 1 });
jsb.onKeyDown = function (ev) { console.info(ev.keyCode + ' ' + ev.shiftKey); };
var xhr = new jsb.XMLHttpRequest();
xhr.onload = function (ev) { console.info(ev.type); };
sys.localStorage.setItem('k', 'v');
var socket = new jsb.WebSocket('ws://127.0.0.1:1/');
console.info(socket.url + socket.URL + socket.protocol);
"""

ERROR = re.compile(r"^(.*?)\((\d+),(\d+)\): error (TS\d+): (.*)$")


def tsc():
    found = shutil.which("tsc")
    if not found:
        sys.exit("FAILED: no tsc on PATH (scripts/bootstrap installs node-typescript)")
    return found


def check(files, *options):
    run = subprocess.run([tsc(), "--noEmit", "--pretty", "false", "--target", "es2020"] + list(options) +
                         [str(f) for f in files], capture_output=True, text=True, timeout=240)
    errors = []
    for line in run.stdout.splitlines():
        match = ERROR.match(line)
        if match:
            errors.append((pathlib.Path(match.group(1)).resolve(), int(match.group(2)), match.group(4), match.group(5)))
    if run.returncode != 0 and not errors:
        sys.exit("FAILED: tsc ended with %d and no finding:\n%s%s" % (run.returncode, run.stdout, run.stderr))
    return errors


def bundles(docs):
    """{topic folder: its scripts}: the guide's and each topic page's bundle."""
    found = {}
    for script in sorted(docs.glob("*/*.js")):
        found.setdefault(script.parent, []).append(script)
    return found


def checks(declarations, docs, scratch):
    failures = ["declarations: %s:%d %s %s" % e for e in check([declarations], "--strict")]
    expected = set(BUNDLE_FINDINGS)
    for folder, scripts in bundles(docs).items():
        for path, line, code, message in check([declarations] + scripts, "--allowJs", "--checkJs"):
            if path == declarations.resolve() or docs.resolve() not in path.parents:
                failures.append("%s, checked with %s: line %d: %s %s" % (path.name, folder.name, line, code, message))
                continue
            name = path.relative_to(docs.resolve()).as_posix()
            text = path.read_text().splitlines()[line - 1].strip()
            if (name, code, text) in expected:
                expected.discard((name, code, text))
            else:
                failures.append("%s:%d: %s %s" % (name, line, code, message))
    failures += ["expected and not found: %s %s %r" % finding for finding in sorted(expected)]

    probe = scratch / "probe.js"
    probe.write_text(TAKEN + "".join(use + "\n" for use, _ in REFUSED))
    first = TAKEN.count("\n") + 1
    found = {(line, code) for _, line, code, _ in check([declarations, probe], "--allowJs", "--checkJs")}
    failures += ["taken use refused at line %d" % line for line, _ in found if line < first]
    for i, (use, code) in enumerate(REFUSED):
        if (first + i, code) not in found:
            failures.append("not refused with %s: %s" % (code, use))
    return failures


# The objects the engine puts on the global object: a chain from one of them resolves as it is.
GLOBALS = {"jsb", "gfx", "nr", "render", "n2d", "ns", "middleware", "spine", "dragonBones", "sys", "console", "performance"}
CHAIN = re.compile(r"(?<![\w$.])([A-Za-z_$][\w$]*)((?:\.[A-Za-z_$][\w$]*)+)")


def page_code(page):
    """The code a page shows: its indented blocks and its inline code spans."""
    text = page.read_text()
    blocks = re.findall(r"(?m)^(?: {4,}.*\n?)+", text)
    spans = re.findall(r"`([^`\n]+)`", text)
    return blocks + spans


def page_uses(docs, scratch):
    """A script of the chains the pages write from the engine's objects, and the chains they
    write from their bundles' variables."""
    probe, mentions = [], []
    folders = bundles(docs)
    for page in sorted(docs.glob("*.md")):
        chains = [[head] + rest[1:].split(".") for code in page_code(page) for head, rest in CHAIN.findall(code)]
        probe += ["%s.%s;" % (c[0], ".".join(c[1:])) for c in chains if c[0] in GLOBALS]
        scripts = folders.get(docs / page.stem, [])
        if scripts:
            names = sorted({span for span in re.findall(r"`([A-Za-z_$][\w$]*)`", page.read_text())})
            mentions.append({"scripts": [str(s) for s in scripts], "chains": [c for c in chains if c[0] not in GLOBALS],
                             "names": names})
    (scratch / "pages.js").write_text("\n".join(sorted(set(probe))) + "\n")
    (scratch / "mentions.json").write_text(json.dumps(mentions))
    return scratch / "pages.js", scratch / "mentions.json"


def documented(declarations, docs, scratch):
    module = pathlib.Path(os.path.realpath(tsc())).parent.parent
    scripts = [s for group in bundles(docs).values() for s in group]
    probe, mentions = page_uses(docs, scratch)
    run = subprocess.run(["node", str(pathlib.Path(__file__).with_name("used_members.js")), str(module), str(declarations),
                          "--mentions", str(mentions)] + [str(s) for s in scripts + [probe]],
                         capture_output=True, text=True, timeout=240)
    if run.returncode != 0:
        return ["used_members.js failed: " + run.stderr]
    used = run.stdout.splitlines()
    if len(used) < 50:
        return ["only %d uses found: the scan does not see the bundles" % len(used)]
    return ["used by a page or its bundle, without a line saying what it does: " + line[2:]
            for line in used if line.startswith("- ")]


def main():
    mode, apiref, decl, docs = sys.argv[1], sys.argv[2], sys.argv[3], pathlib.Path(sys.argv[4])
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        subprocess.run([sys.executable, apiref, decl, str(scratch / "api")] + sys.argv[5:], check=True, timeout=120)
        declarations = scratch / "api" / "mireth417.d.ts"
        failures = checks(declarations, docs, scratch) if mode == "checks" else documented(declarations, docs, scratch)
    if failures:
        sys.exit("FAILED:\n" + "\n".join(failures))
    print("typescript: %s passed" % mode)


if __name__ == "__main__":
    main()
