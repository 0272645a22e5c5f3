#!/usr/bin/env python3
"""Writes the script API reference from the binding declarations: one Markdown page per module
(its classes and plain objects, each member with its kind, arguments, result, the values it
refuses and whether a getter gives a view or a copy, as declared) and an index naming where each
module's objects live.

usage: apiref.py DECL_DIR OUT_DIR
Python 3.11, standard library only. The declarations are read, never changed.
"""
import pathlib
import sys
import tomllib


KINDS = {}  # native type -> script kind, from the declarations' [kinds] tables


def script_type(native):
    """A native argument or result type in the words a bundle writer reads."""
    if native is None:
        return ""
    plain = native.replace("const ", "").replace("&", "").strip()
    if native in KINDS or plain in KINDS:
        kind = KINDS.get(native, KINDS.get(plain))
        return kind.split(":", 1)[0] + (" (`%s`)" % kind.split(":", 1)[1] if ":" in kind else "")
    words = {
        "bool": "boolean", "float": "number", "double": "number", "std::string": "string",
        "int32_t": "integer", "uint32_t": "integer", "int64_t": "integer", "uint64_t": "integer",
        "int8_t": "integer", "uint8_t": "integer", "int16_t": "integer", "uint16_t": "integer",
        "size_t": "integer", "int": "integer", "void": "",
    }
    if plain in words:
        return words[plain]
    if plain.startswith("std::vector<"):
        return "array of " + (script_type(plain[len("std::vector<"):-1]) or "values")
    return "`" + plain.rstrip("*").strip() + "`" + (" (object or null)" if plain.endswith("*") else "")


def arguments(member):
    args = member.get("args")
    if args is None:
        args = member.get("takes")
    if args is None:
        return "…" if "manual" in member else ""
    return ", ".join(script_type(a) or "value" for a in args)


def refusals(member, place="argument"):
    lines = []
    for refusal in member.get("refuses", []):
        why = refusal.get("mends") or refusal.get("design") or ""
        args = refusal.get("arg", "?")
        many = isinstance(args, list)
        where = ("" if place is None else "%ss %s " % (place, ", ".join(map(str, args))) if many
                 else "%s %s " % (place, args))
        verb = "refuse" if many and place is not None else "refuses"
        lines.append("%s%s %s%s" % (where, verb, refusal.get("value", "?"), ": " + why if why else ""))
    return lines


class Module:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.decl = tomllib.load(f)
        self.name = self.decl.get("module", path.stem)
        self.namespace = self.decl.get("namespace")
        self.groups = self.decl.get("groups", {})

    def where(self, cls):
        if "path" in cls:
            owner = ".".join(cls["path"])
            base = (self.namespace + "." if self.namespace else "") + owner
            return base + "." + cls["script"]
        return (self.namespace + "." if self.namespace else "") + cls["script"]

    def expand(self, fns):
        for fn in fns:
            if "group" in fn:
                yield from self.groups.get(fn["group"], [])
            else:
                yield fn


def property_kind(prop, record_field=False):
    if prop.get("static"):
        kind = "static property"
    else:
        kind = "property"
    if record_field:
        return kind + ", read and written in place"
    readable = not prop.get("write_only") and ("get" in prop or "field" in prop or "manual_get" in prop
                                               or "fast_get" in prop or "manual_value" in prop or "type" not in prop)
    writable = not prop.get("read_only") and ("set" in prop or "manual_set" in prop or
                                              ("field" in prop and not prop.get("read_only")))
    if readable and writable:
        return kind + ", read and write"
    if writable:
        return kind + ", write only"
    return kind + ", read only"


def member_rows(module, cls):
    rows = []
    for field in cls.get("fields", []):
        name = cls.get("script_names", {}).get(field, field)
        own = [r for r in cls.get("field_refuses", []) if r.get("field") == field]
        rows.append((name, property_kind({}, record_field=True), "", "; ".join(["record field"] + refusals({"refuses": own}, None))))
    for prop in cls.get("prop", []):
        notes = []
        if prop.get("returns"):
            notes.append("gives a " + prop["returns"])
        if prop.get("type"):
            notes.append(script_type(prop["type"]))
        notes += refusals(prop)
        rows.append((prop["name"], property_kind(prop), "", "; ".join(n for n in notes if n)))
    seen = {}
    for fn in module.expand(cls.get("fn", [])):
        seen[fn["name"]] = seen.get(fn["name"], 0) + 1
    forms = {}
    for fn in module.expand(cls.get("fn", [])):
        name = fn["name"]
        forms[name] = forms.get(name, 0) + 1
        kind = "static function" if fn.get("static") else "method"
        if seen[name] > 1:
            kind += ", form %d of %d" % (forms[name], seen[name])
        notes = []
        ret = fn.get("ret")
        if ret and ret != "custom":
            notes.append("gives " + (script_type(ret) or "nothing"))
        if fn.get("returns"):
            notes.append("a " + fn["returns"])
        if fn.get("outputs"):
            notes.append("writes into argument " + ", ".join(str(o) for o in fn["outputs"]))
        notes += refusals(fn)
        rows.append((name, kind, arguments(fn), "; ".join(notes)))
    return rows


def constructor(cls, where):
    if cls.get("record"):
        return "`new %s()`, or an object literal with its fields where one is taken" % where
    if "manual_ctor" in cls:
        return "`new %s(…)`" % where
    if "holder" not in cls:
        return "none: objects come from the engine"
    forms = cls.get("ctor", [{"args": []}])
    return "; ".join("`new %s(%s)`" % (where, ", ".join((script_type(a) or "value").replace("`", "")
                                                          for a in f.get("args", []))) for f in forms)


def table(rows):
    out = ["| member | kind | arguments | notes |", "|---|---|---|---|"]
    for name, kind, args, notes in rows:
        out.append("| `%s` | %s | %s | %s |" % (name, kind, args.replace("|", "\\|"), notes.replace("|", "\\|")))
    return out


def page(module, parents):
    out = ["# Module `%s`" % module.name, ""]
    if module.namespace:
        out.append("Its classes are properties of the global object `%s`." % module.namespace)
    elif module.decl.get("class"):
        out.append("Its classes are properties of the global object itself.")
    out.append("")
    for obj in module.decl.get("object", []):
        where = obj.get("script", obj.get("name"))
        out += ["## %s (plain object)" % ("The global object" if where == "global" else "`%s`" % where), ""]
        out += table(member_rows(module, obj)) + [""]
    for cls in module.decl.get("class", []):
        out += ["## `%s`" % module.where(cls), ""]
        out.append("- native class: `%s`" % cls["native"])
        if cls.get("parent"):
            out.append("- derives from: %s" % parents.get(cls["parent"], "`" + cls["parent"] + "`"))
        out.append("- constructor: " + constructor(cls, module.where(cls)))
        if cls.get("value"):
            out.append("- a value class: getters that give one say whether it is a view or a copy")
        if cls.get("owner"):
            out.append("- ended by its owner: " + cls["owner"])
        out.append("")
        rows = member_rows(module, cls)
        if rows:
            out += table(rows) + [""]
    module_refusals = module.decl.get("refusal", [])
    if module_refusals:
        out += ["## Values the module's argument types refuse", ""]
        for r in module_refusals:
            why = r.get("mends") or r.get("design") or ""
            out.append("- `%s` refuses %s%s" % (r.get("type"), r.get("value"), ": " + why if why else ""))
        out.append("")
    return "\n".join(out)


def main():
    decl_dir, out_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    modules = [Module(p) for p in sorted(decl_dir.glob("*.toml"))]
    for m in modules:
        KINDS.update(m.decl.get("kinds", {}))
    parents = {}
    for m in modules:
        for cls in m.decl.get("class", []):
            parents[cls["native"]] = "`%s` (module `%s`)" % (m.where(cls), m.name)
    out_dir.mkdir(parents=True, exist_ok=True)
    index = ["# Script API reference", "",
             "Made from the binding declarations when the program is built. Each module's page lists its",
             "classes and plain objects, every member with its kind, its arguments, what it gives, the",
             "values it refuses and why, and whether a getter gives a view (the engine's own value, read",
             "and written in place) or a copy.", "",
             "| module | where its objects live | classes | page |", "|---|---|---|---|"]
    for m in modules:
        where = ("`%s`" % m.namespace) if m.namespace else "the global object"
        objects = list(dict.fromkeys(o.get("script", o.get("name")) for o in m.decl.get("object", [])))
        objects = ["the global object" if o == "global" else "`%s`" % o for o in objects]
        if objects and not m.decl.get("class"):
            where = ", ".join(objects)
        index.append("| `%s` | %s | %d | [%s.md](%s.md) |" % (m.name, where, len(m.decl.get("class", [])), m.name, m.name))
        (out_dir / (m.name + ".md")).write_text(page(m, parents) + "\n")
    (out_dir / "index.md").write_text("\n".join(index) + "\n")


if __name__ == "__main__":
    main()
