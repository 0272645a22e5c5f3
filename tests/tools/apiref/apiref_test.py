#!/usr/bin/env python3
"""The API reference writer: what a page says of each kind of declared member, and a page for
every real declaration.

usage: apiref_test.py APIREF DECL_DIR
"""
import pathlib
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
fn = [{ name = "get", manual = "ns::get" }]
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
]
fn = [
  { name = "play", args = ["ns::Track", "bool"], ret = "bool", refuses = [{ arg = 1, value = "null", mends = "a track is needed" }] },
  { name = "play", args = ["ns::Track"] },
  { name = "make", static = true, ret = "ns::Thing*" },
  { name = "fill", args = ["ox::Vec4"], outputs = [1] },
]
[[class]]
script = "Child"
native = "ns::Child"
parent = "ns::Thing"
[[class]]
script = "Rect"
native = "ns::Rect"
record = true
fields = ["x", "w"]
'''

EXPECTED = [
    "Its classes are properties of the global object `jsb`.",
    "## `sys.store` (plain object)",
    "## `jsb.Thing`",
    "- constructor: `new jsb.Thing()`; `new jsb.Thing(number, string)`",
    "| `name` | property, read and write |  | string |",
    "| `size` | property, read only |  |  |",
    "| `box` | property, read only |  | gives a view |",
    "| `secret` | property, write only |  |  |",
    "| `play` | method, form 1 of 2 | integer, boolean | gives boolean; argument 1 refuses null: a track is needed |",
    "| `play` | method, form 2 of 2 | integer |  |",
    "| `make` | static function |  | gives `ns::Thing` (object or null) |",
    "| `fill` | method | `ox::Vec4` | writes into argument 1 |",
    "- constructor: none: objects come from the engine",
    "- derives from: `jsb.Thing` (module `sample`)",
    "| `x` | property, read and written in place |  | record field |",
    "- `ns::Track` refuses negative: a track list grows to the index",
]


def run(apiref, decl_dir, out):
    subprocess.run([sys.executable, apiref, str(decl_dir), str(out)], check=True, timeout=60)


def main():
    apiref, real = sys.argv[1], pathlib.Path(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        (scratch / "decl").mkdir()
        (scratch / "decl" / "sample.toml").write_text(SAMPLE)
        run(apiref, scratch / "decl", scratch / "out")
        page = (scratch / "out" / "sample.md").read_text()
        failures += ["sample page lacks: " + line for line in EXPECTED if line not in page]
        index = (scratch / "out" / "index.md").read_text()
        if "| `sample` | `jsb` | 3 | [sample.md](sample.md) |" not in index:
            failures.append("index lacks the sample module's row")

        run(apiref, real, scratch / "real")
        for decl in sorted(real.glob("*.toml")):
            if not (scratch / "real" / (decl.stem + ".md")).exists():
                failures.append("no page for " + decl.name)
    if failures:
        sys.exit("FAILED:\n" + "\n".join(failures))
    print("apiref: every case written")


if __name__ == "__main__":
    main()
