#!/usr/bin/env python3
"""The API reference writer: what a page says of each kind of declared member, the enumeration
values it reads from headers, the handlers page, the TypeScript declarations and the HTML site;
and, over every real declaration, a page for each and no member whose arguments or type are
missing without saying so.

usage: apiref_test.py APIREF DECL_DIR SRC_DIR...
"""
import pathlib
import re
import subprocess
import sys
import tempfile

SAMPLE = '''
module = "sample"
namespace = "jsb"
[kinds]
"ns::Track" = "integer"
[[refusal]]
type = "ns::Track"
value = "negative"
mends = "a track list grows to the index"
[[object]]
name = "store"
script = "sys.store"
fn = [
  { name = "get", manual = "ns::get" },
  { name = "put", manual = "ns::put", takes = ["std::string", "bool"], names = ["key", "keep"], gives = "bool", doc = "Stores a value." },
  { name = "load", manual = "ns::load", signature = "load(path: string, done: (value: string | undefined) => void): boolean | undefined" },
  { name = "pick", manual = "ns::pick", signature = "pick(index: number): string; pick(name: string, fallback?: string): string | undefined" },
]
prop = [
  { name = "count", manual_get = "ns::count", gives = "int32_t" },
  { name = "limit", manual_get = "ns::limit", manual_set = "ns::setLimit", gives = "int32_t" },
]
[[class]]
script = "Thing"
native = "ns::Thing"
holder = "shared"
ctor = [{ args = [] }, { args = ["float", "std::string"] }]
prop = [
  { name = "name", type = "std::string", get = "self->name()", set = "self->setName(v)" },
  { name = "size", get = "self->size()", read_only = true },
  { name = "box", get = "self->box()", returns = "view", read_only = true },
  { name = "secret", field = "secret", write_only = true },
  { name = "mode", type = "ns::Mode" },
  { name = "odd", manual_get = "ns::odd" },
  { name = "parent", get = "&self->owner()", get_conv = "ox::bindgen::retPtr", read_only = true },
  { name = "corner", get = "ox::bind::MemberOf<ns::Thing, ns::Rect>{self, &self->corner}", get_conv = "ox::bind::retMember", read_only = true },
  { name = "none", get = "nullptr", get_conv = "ox::bind::retNothing", read_only = true },
  { name = "table", field = "table" },
]
fn = [
  { name = "play", args = ["ns::Track", "bool"], names = ["track", "loop"], ret = "bool", refuses = [{ arg = 1, value = "null", mends = "a track is needed" }] },
  { name = "play", args = ["ns::Track"], names = ["track"] },
  { name = "make", static = true, ret = "ns::Thing*" },
  { name = "fill", args = ["ox::bindgen::List<ns::Child*>"], names = ["children"], outputs = [1] },
  { name = "_sync", args = [] },
  { name = "grow", args = ["float", "bool"] },
  { name = "reset", args = ["int32_t"] },
  { name = "pause", args = ["bool"] },
  { name = "shrink", args = ["float"], call = "self->resize(0, 1.0f / a0)" },
  { name = "attach", args = ["ox::bindgen::ListWithNulls<ns::Child*>", "bytes"], names = ["children", "data"] },
]
[[class]]
script = "Child"
native = "ns::Child"
parent = "ns::Thing"
doc = "A thing under another."
[[class]]
script = "Widget"
native = "ns::Widget"
[[class]]
script = "Rect"
native = "ns::Rect"
record = true
fields = ["x", "w"]
[[class]]
script = "Socket"
native = "ns::Socket"
manual_ctor = "ns::newSocket"
signature = "constructor(url: string); constructor(url: string, protocols: string | string[])"
[[class]]
script = "Pipe"
native = "ns::Pipe"
manual_ctor = "ns::newPipe"
'''

# A class the sample's class derives from, in a header of its own.
BASE_HEADER = '''namespace ns {
struct Base {
    void reset(int level);
};
}
'''

HEADER = '''namespace ns {
enum class Mode : uint32_t { OFF = 0, ON, BLINK = 0x4, BOTH = ON | BLINK };
using Choice = std::variant<std::monostate, int32_t, std::string>;
using Table = std::unordered_map<std::string, Choice>;
// What plays the tracks. Its second sentence is not shown.
class Thing : public Base {
public:
    Thing();
    void pause(bool /*recursive*/);
    Table table;
    explicit Thing(float size, std::string label);
    int size() const { return 1; }
    Box box() const;
    bool secret{false};
    const Child &owner() const;
    void grow(float by, bool keepRatio = false);
    void resize(int edge, float factor);
};
struct Rect { float x{0}; float w{0}; };
// A child of one of the namespace's things.
class Child : public Thing {};
// What the layout of a class holds.
class Widget {};
}
namespace other {
// Not the class the sample declares.
class Thing {};
}
'''

EXPECTED = [
    "Its classes are properties of the global object `jsb`.",
    "## `sys.store` (plain object)",
    "| `get` | method | not declared |  |  |",
    "| `put` | method | `key`: string, `keep`: boolean | boolean | Stores a value. |",
    "| `load` | method | `path: string`, `done: (value: string \\| undefined) => void` | `boolean \\| undefined` |  |",
    "## `jsb.Thing`",
    "- constructor: `new jsb.Thing()`; `new jsb.Thing(size: number, label: string)`",
    "| `name` | property |  | string | read and write |",
    "| `size` | property |  | integer | read only |",
    "| `box` | property |  | `Box` | read only; gives a view |",
    "| `secret` | property |  | boolean | write only |",
    "| `mode` | property |  | [`Mode`](enums.md#ns-mode) (number) | read only |",
    "| `odd` | property |  | not declared | read only |",
    "| `play` | method, form 1 of 2 | `track`: integer, `loop`: boolean | boolean | argument 1 refuses null: a track is needed |",
    "| `play` | method, form 2 of 2 | `track`: integer |  |  |",
    "| `pick` | method, form 1 of 2 | `index: number` | `string` |  |",
    "| `pick` | method, form 2 of 2 | `name: string`, `fallback?: string` | `string \\| undefined` |  |",
    "| `parent` | property |  | [`jsb.Child`](#jsb-child) | read only |",
    "| `corner` | property |  | [`jsb.Rect`](#jsb-rect) | read only |",
    "| `none` | property |  | undefined | read only |",
    "| `grow` | method | `by`: number, `keepRatio`: boolean |  |  |",
    "| `table` | property |  | object of undefined or integer or string by key | read and write |",
    "| `reset` | method | `level`: integer |  |  |",
    "| `pause` | method | `recursive`: boolean |  |  |",
    "| `shrink` | method | `factor`: number |  |  |",
    "| `make` | static function | none | [`jsb.Thing`](#jsb-thing) or null |  |",
    "| `fill` | method | `children`: array of [`jsb.Child`](#jsb-child) or null |  | writes into argument 1 |",
    "| `attach` | method | `children`: array of [`jsb.Child`](#jsb-child) or null, `data`: ArrayBuffer or typed array |  |  |",
    "Internal members:",
    "| `_sync` | method, internal | none |  |  |",
    "- constructor: none: objects come from the engine",
    "- derives from: [`jsb.Thing`](sample.md#jsb-thing)",
    "| `x` | field |  | number | read and written in place |",
    "- constructor: `new jsb.Socket(url: string)`; `new jsb.Socket(url: string, protocols: string | string[])`",
    "- constructor: `new jsb.Pipe(...)` (its arguments are not declared)",
    "- integer refuses negative: a track list grows to the index",
    "## `jsb.Thing`\n\nWhat plays the tracks.\n\n- constructor:",
    "## `jsb.Child`\n\nA thing under another.\n\n- derives from:",
    "## `jsb.Rect`\n\n- constructor:",
    "## `jsb.Widget`\n\nWhat the layout of a class holds.\n\n- constructor:",
]
ENUMS = ["## `Mode`", "| `OFF` | 0 |", "| `ON` | 1 |", "| `BLINK` | 4 |", "| `BOTH` | 5 |"]
TYPESCRIPT = [
              "load(path: string, done: (value: string | undefined) => void): boolean | undefined;", "declare namespace jsb {", "class Thing {", "play(track: number, loop: boolean): boolean;",
              "pick(index: number): string;", "pick(name: string, fallback?: string): string | undefined;",
              "grow(by: number, keepRatio: boolean): void;", "constructor(size: number, label: string);",
              "get table(): Record<string, undefined | number | string>;",
              "constructor(url: string, protocols: string | string[]);", "static make(): jsb.Thing | null;",
              "fill(children: (jsb.Child | null)[]): void;",
              "attach(children: (jsb.Child | null)[], data: ArrayBuffer | Int8Array | Uint8Array | Uint8ClampedArray | Int16Array | "
              "Uint16Array | Int32Array | Uint32Array | Float32Array | Float64Array | BigInt64Array | BigUint64Array): void;", "class Child extends jsb.Thing {", "let onKeyDown: ((ev: KeyEvent) => void) | undefined;",
              "declare namespace sys.store {", "function put(key: string, keep: boolean): boolean;",
              "const count: number;", "let limit: number;",
              "/** Stores a value. */", "    /** What plays the tracks. */\n    class Thing {"]


# Entries of the real declarations checked against the binding code that implements them.
REAL_TYPESCRIPT = [
    # the binding sets no result: the callback alone says whether the file was written
    "function saveImageData(pixels: ArrayBufferView, width: number, height: number, path: string, "
    "callback?: (ok: boolean) => void): void;",
    # the one-argument form is handed the geometry, not a mesh
    "static createMesh(geometry: jsb.IGeometry | jsb.IGeometry.Literal): any;",
    # fetchData hands the pixels over as a Uint8Array (null when there are none); null takes the callback off
    "_setCanvasBufferUpdatedCallback(callback: ((pixels: Uint8Array | null) => void) | null): void;",
    # a skeleton not named .skel or .bin is read as JSON text, not as the path of a .json file
    "reads a skeleton (its JSON text, or the path of a binary .skel or .bin file)",
    "function initSkeletonData(uuid: string, skeleton: string, atlasText: string,",
]


def run(apiref, decl_dir, out, *src):
    subprocess.run([sys.executable, apiref, str(decl_dir), str(out)] + [str(s) for s in src], check=True, timeout=120)


def unmarked(page):
    """Table rows of methods with no arguments cell and of properties with no type cell."""
    rows = []
    for line in page.splitlines():
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line)[1:-1]]
        if len(cells) != 5 or cells[0] in ("member", "---"):
            continue
        method = "method" in cells[1] or "function" in cells[1]
        if (method and not cells[2]) or (not method and not cells[3]):
            rows.append(line)
    return rows


PLACEHOLDER = re.compile(r"`a\d+`|[(,] ?a\d+: ")
PLACEHOLDER_TS = re.compile(r"[(,]\s*a\d+\??:")


def placeholders(page):
    """Member rows and constructors naming an argument a0, a1, ...: a name neither the declarations nor
    the headers gave."""
    return [line for line in page.splitlines() if line.startswith(("|", "- constructor")) and PLACEHOLDER.search(line)]


def main():
    apiref, real, sources = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        (scratch / "decl").mkdir()
        (scratch / "src").mkdir()
        (scratch / "decl" / "sample.toml").write_text(SAMPLE)
        (scratch / "src" / "Thing.h").write_text(HEADER)
        (scratch / "src" / "Base.h").write_text(BASE_HEADER)
        run(apiref, scratch / "decl", scratch / "out", scratch / "src")
        out = scratch / "out"
        page = (out / "sample.md").read_text()
        failures += ["sample page lacks: " + line for line in EXPECTED if line not in page]
        failures += ["sample page leaves unmarked: " + line for line in unmarked(page)]
        enums = (out / "enums.md").read_text()
        failures += ["enumerations page lacks: " + line for line in ENUMS if line not in enums]
        if "| <a id=\"onkeydown\"></a>`jsb.onKeyDown` |" not in (out / "events.md").read_text():
            failures.append("the handlers page lacks jsb.onKeyDown")
        if "jsb.Rect: description" not in (out / "gaps.txt").read_text().splitlines():
            failures.append("gaps.txt does not list the class without a line")
        ts = (out / "mireth417.d.ts").read_text()
        failures += ["declarations lack: " + line for line in TYPESCRIPT if line not in ts]
        if ts.count("{") != ts.count("}"):
            failures.append("the declarations' braces do not pair")
        index = (out / "index.md").read_text()
        if "| `sample` | `jsb` | 6 | [sample.md](sample.md) |" not in index:
            failures.append("index lacks the sample module's row")
        html = (out / "html" / "sample.html").read_text()
        if '<a href="#jsb-thing">' not in html or '<a id="jsb-thing"></a>' not in html:
            failures.append("the HTML page lacks its links and anchors")
        search = (out / "html" / "search-index.js").read_text()
        if '"jsb.Thing.play"' not in search or '"jsb.onKeyDown"' not in search:
            failures.append("the search index lacks members or handlers")

        run(apiref, real, scratch / "real", *sources)
        failures += ["a class without a line saying what it is: " + gap.split(":")[0]
                     for gap in (scratch / "real" / "gaps.txt").read_text().splitlines() if gap.endswith(": description")]
        for decl in sorted(real.glob("*.toml")):
            written = scratch / "real" / (decl.stem + ".md")
            if not written.exists():
                failures.append("no page for " + decl.name)
                continue
            text = written.read_text()
            failures += ["%s leaves unmarked: %s" % (decl.stem, line) for line in unmarked(text)]
            failures += ["%s has a placeholder argument name: %s" % (decl.stem, line) for line in placeholders(text)]
            if "::" in re.sub(r"native class: `[^`]*`|Native: `[^`]*`", "", text.split("## Values the module")[0]):
                failures.append("%s shows a native type name" % decl.stem)
        # Every member described: gaps.txt lists what the declarations and headers leave unsaid.
        real_out = scratch / "real"
        failures += ["the reference cannot describe " + gap for gap in (real_out / "gaps.txt").read_text().splitlines()]
        real_ts = (real_out / "mireth417.d.ts").read_text()
        failures += ["the declarations lack: " + line for line in REAL_TYPESCRIPT if line not in real_ts]
        failures += ["the declarations have a placeholder argument name: " + line.strip()
                     for line in (real_out / "mireth417.d.ts").read_text().splitlines() if PLACEHOLDER_TS.search(line)]
    if failures:
        sys.exit("FAILED:\n" + "\n".join(failures))
    print("apiref: every case written")


if __name__ == "__main__":
    main()
