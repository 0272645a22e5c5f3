#!/usr/bin/env python3
"""Writes the script API reference from the binding declarations: one Markdown page per module
(its classes and plain objects, each member with its kind, argument types, result, the values it
refuses and whether a getter gives a view or a copy, as declared), a page of the enumerations the
members take with their values, a page of the event handlers the engine calls, an index, a
TypeScript declaration file for editors, and the same pages as a small HTML site with a search.

usage: apiref.py DECL_DIR OUT_DIR [SRC_DIR...]
SRC_DIR: the engine's sources, whose headers give the enumerations' values and the types of
properties declared by their native field or getter. Python 3.11, standard library only. The
declarations are read, never changed.
"""
import pathlib
import re
import sys
import tomllib

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import enums  # noqa: E402
import events  # noqa: E402
import htmlsite  # noqa: E402
import nativetypes  # noqa: E402
import typescript  # noqa: E402
from nativetypes import Headers  # noqa: E402
from typenames import MATH_LITERALS, Names, anchor  # noqa: E402

UNDECLARED = "not declared"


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


class Writer:
    def __init__(self, modules, headers, found_enums):
        self.modules = modules
        self.headers = headers
        natives, kinds, self.parents = {}, {}, {}
        for m in modules:
            kinds.update(m.decl.get("kinds", {}))
            for cls in m.decl.get("class", []):
                natives[cls["native"]] = (m.where(cls), m.name)
                if cls.get("parent"):
                    self.parents[cls["native"]] = cls["parent"]
        self.names = Names(natives, kinds, lambda native: enums.lookup(found_enums, native))
        # A class argument taken by value converts from an object literal of its fields.
        self.names.literals = set(natives)
        self.gaps = []  # (where, member, what is not declared)

    def refusals(self, member, place="argument"):
        lines = []
        for refusal in member.get("refuses", []):
            why = refusal.get("mends") or refusal.get("design") or ""
            args = refusal.get("arg", "?")
            many = isinstance(args, list)
            where = ("" if place is None else "%ss %s " % (place, ", ".join(map(str, args))) if many
                     else "%s %s " % (place, args))
            verb = "refuse" if many and place is not None else "refuses"
            value = refusal.get("value", "?")
            value = ", ".join(value) if isinstance(value, list) else value
            lines.append("%s%s %s%s" % (where, verb, value, ": " + why if why else ""))
        return lines

    def argument_types(self, member):
        """The native argument types, or None when a hand-written member does not declare them."""
        args = member.get("args")
        if args is None:
            args = member.get("takes")
        if args is None:
            return None if "manual" in member else []
        return args

    def lineage(self, native):
        """The native class and the classes it derives from, as declared."""
        seen = []
        while native and native not in seen:
            seen.append(native)
            native = self.parents.get(native)
        return seen

    def native_field(self, native, name):
        for owner in self.lineage(native):
            found = self.headers.field(owner, name)
            if found:
                return self.qualified(found, owner)
        return None

    def property_type(self, cls, prop):
        """The property's native type, or None when neither its declaration nor the header says."""
        if prop.get("type"):
            return prop["type"]
        if prop.get("gives"):
            return prop["gives"]
        if prop.get("takes"):
            return prop["takes"][0]
        if prop.get("integer"):
            return "int32_t"
        found = self.native_field(cls.get("native", ""), prop["field"]) if "field" in prop else None
        if found is None and "get" in prop:
            for owner in self.lineage(cls.get("native", "")):
                found = self.headers.getter(owner, prop["get"])
                if found:
                    return self.qualified(found, owner)
        return found

    def qualified(self, native, owner):
        """A type a header spells inside its class's namespace, spelt as the declarations do: each
        class or enumeration it names qualified, and the header's own type aliases written out."""
        plain = re.sub(r"\s+", " ", native.replace("const ", "").replace("&", "")).strip()
        return re.sub(r"(?<![\w:])[A-Za-z_][\w:]*", lambda m: self.qualified_name(m.group(0), owner, 0), plain)

    def qualified_name(self, name, owner, depth):
        if name in self.names.natives:
            return name
        space = owner.rpartition("::")[0]
        while space:
            candidate = space + "::" + name
            # An enumeration named with its namespace (gfx::Format) is found as it is spelt.
            if candidate in self.names.natives or ("::" not in name and self.names.enum_of(candidate)):
                return candidate
            space = space.rpartition("::")[0]
        if self.names.enum_of(name):
            return name
        # Else the one bound class of that name, wherever it lives.
        short = name.rpartition("::")[2]
        known = [n for n in self.names.natives if n.rpartition("::")[2] == short]
        if len(known) == 1:
            return known[0]
        # An alias of a container or a choice of types is written out; one of another template
        # (a typed array's) keeps its name, which says more.
        alias = self.headers.type_aliases.get(short)
        if alias and depth < 5 and re.match(r"(?:std::|ccstd::)?(?:vector|unordered_map|map|variant|optional)<", alias):
            return re.sub(r"(?<![\w:])[A-Za-z_][\w:]*", lambda m: self.qualified_name(m.group(0), owner, depth + 1), alias)
        return name

    def argument_names(self, cls, fn, args):
        """The declared names of a generated member's arguments, else those of the native
        declaration it calls, else None."""
        if fn.get("names"):
            return fn["names"]
        if not args:
            return []
        if "call" in fn:
            return self.called_names(cls, fn["call"], len(args))
        method = fn.get("native", fn["name"])
        for owner in self.lineage(cls.get("native", "")):
            found = self.headers.parameters(owner, method, len(args), args)
            if found:
                return found if usable(found) else None
        return None

    def constructor_names(self, cls, form):
        """The names of a constructor form's arguments: declared, else those of the call that
        makes or attaches the object, else those of the native constructor; None when none say."""
        args = form.get("args", [])
        if form.get("names"):
            return form["names"]
        if not args:
            return []
        native = cls.get("native", "")
        # `make` is what the native constructor is given; `attach` a call of its own.
        made = form["attach"] if "attach" in form else "%s(%s)" % (native, form["make"]) if "make" in form else None
        found = self.called_names(cls, made, len(args)) if made else None
        if not (found and usable(found)):
            found = self.headers.constructor_parameters(native, len(args), args)
        return found if found and usable(found) else None

    def called_names(self, cls, call, count):
        """The names a call expression's arguments a0, a1, ... take in the declarations of the
        functions it hands them to (the outermost call that takes each as one of its own)."""
        names = [None] * count
        for match in re.finditer(r"([\w:]*?)(\w+)\s*(?:<(?:[^<>()]|<[^<>()]*>)*>)?\s*\(", call):
            qualifier, function = match.group(1), match.group(2)
            if function in ("if", "while", "for", "switch", "return", "sizeof", "decltype"):
                continue
            end = nativetypes.matching(call, match.end() - 1, "(", ")")
            params = nativetypes.split_top(call[match.end():end - 1])
            if params == [""]:
                params = []
            declared = None
            receiver = call[:match.start()].rstrip().endswith(("->", "."))
            if not receiver and function in self.headers.files:
                declared = self.headers.constructor_parameters(function, len(params))
            for owner in self.lineage(cls.get("native", "")) if not declared and (receiver or not qualifier) else []:
                declared = self.headers.parameters(owner, function, len(params))
                if declared:
                    break
            if declared is None and not receiver:
                declared = self.headers.function_parameters(function, len(params))
            if not declared:
                continue
            for position, param in enumerate(params):
                n = passed_argument(param)
                if n is not None and n < count and names[n] is None:
                    names[n] = declared[position]
        return names if usable(names) else None

    def member_rows(self, module, cls, where, accessors=True):
        """(name, kind, arguments, type or result, notes, internal, ts) for every member."""
        rows = []
        page = module.name
        for field in cls.get("fields", []):
            name = cls.get("script_names", {}).get(field, field)
            own = [r for r in cls.get("field_refuses", []) if r.get("field") == field]
            native = self.native_field(cls.get("native", ""), field)
            if native is None:
                self.gaps.append((where, name, "type"))
            shown = self.names.markdown(native, page) if native else UNDECLARED
            rows.append(dict(name=name, kind="field", args="", type=shown,
                             notes="; ".join(["read and written in place"] + self.refusals({"refuses": own}, None)),
                             native=native, ts=self.ts_property("", ts_name(name), native, True, accessors)))
        for prop in cls.get("prop", []):
            native = self.property_type(cls, prop)
            if native is None:
                self.gaps.append((where, prop["name"], "type"))
            notes = [prop["doc"]] if prop.get("doc") else []
            notes.append(access(prop))
            if prop.get("returns"):
                notes.append("gives a " + prop["returns"])
            notes += self.refusals(prop)
            readonly = "readonly " if access(prop) == "read only" else ""
            rows.append(dict(name=prop["name"], kind="static property" if prop.get("static") else "property", args="",
                             doc=prop.get("doc"), native=native, writable=access(prop) != "read only" and not prop.get("static"),
                             type=self.names.markdown(native, page) if native else UNDECLARED,
                             notes="; ".join(n for n in notes if n),
                             ts=self.ts_property(("static " if prop.get("static") else "") + readonly, ts_name(prop["name"]),
                                                 native, "write only" if access(prop) == "write only" else
                                                 access(prop) != "read only", accessors)))
        fns = [(fn, form) for fn in module.expand(cls.get("fn", [])) for form in signature_forms(fn)]
        count = {}
        for fn, _ in fns:
            count[fn["name"]] = count.get(fn["name"], 0) + 1
        form = {}
        for fn, signature in fns:
            name = fn["name"]
            form[name] = form.get(name, 0) + 1
            kind = "static function" if fn.get("static") else "method"
            if count[name] > 1:
                kind += ", form %d of %d" % (form[name], count[name])
            args = self.argument_types(fn)
            if signature:
                inside, _, result = signature[len(name) + 1:].rpartition(")")
                shown_args = ", ".join("`%s`" % a.strip() for a in split_arguments(inside)) or "none"
                rows.append(self.manual_row(fn, name, kind, shown_args, result[2:].strip(), signature))
                continue
            if args is None:
                self.gaps.append((where, name, "arguments"))
                shown_args, ts_args = UNDECLARED, "...args: any[]"
            else:
                names = self.argument_names(cls, fn, args)
                if names is None:
                    self.gaps.append((where, name, "argument names"))
                    names = ["a%d" % i for i in range(len(args))]
                shown = ["`%s`: %s" % (n, self.names.markdown(a, page) or "value") for n, a in zip(names, args)]
                shown_args = ", ".join(shown) or "none"
                ts_args = ", ".join("%s: %s" % (n, self.names.typescript(a, taken=True)) for n, a in zip(names, args))
            ret = fn.get("ret") or fn.get("gives")
            result = self.names.markdown(ret, page) if ret and ret != "custom" else ("value" if ret == "custom" else "")
            notes = [fn["doc"]] if fn.get("doc") else []
            if fn.get("returns"):
                notes.append("gives a " + fn["returns"])
            if fn.get("outputs"):
                notes.append("writes into argument " + ", ".join(str(o) for o in fn["outputs"]))
            notes += self.refusals(fn)
            rows.append(dict(name=name, kind=kind, args=shown_args, type=result, notes="; ".join(notes), doc=fn.get("doc"),
                             ts="%s%s(%s): %s;" % ("static " if fn.get("static") else "", ts_name(name), ts_args,
                                                    self.names.typescript(ret) if ret else
                                                    ("any" if "manual" in fn else "void"))))
        for name, ts_type, holds in events.OBJECT_FIELDS.get(where, []):
            doc = "Set by the engine: %s." % holds
            rows.append(dict(name=name, kind="property", args="", type=ts_type, doc=doc, ts="%s: %s;" % (name, ts_type),
                             notes="read and write; set by the engine: %s" % holds))
        for name, given, ts_type, when in events.OBJECT_HANDLERS.get(where, []):
            doc = "Called when %s, when set to a function; it is given %s." % (when, given)
            rows.append(dict(name=name, kind="handler", args="", type="function or null", notes=doc, doc=doc,
                             ts="%s: (%s) | null;" % (name, ts_type)))
        for row in rows:
            # One underscore: the engine's own script side; two: the documented engine globals.
            row["internal"] = row["name"].startswith("_") and not row["name"].startswith("__")
        return rows

    def manual_row(self, fn, name, kind, shown_args, result, signature):
        # A literal type a hand-written signature names is written beside its class.
        for script in re.findall(r"([\w.]+)\.Literal\b", signature):
            self.names.literals_used.update(n for n, (s, _) in self.names.natives.items() if s == script)
        notes = [fn["doc"]] if fn.get("doc") else []
        notes += self.refusals(fn)
        ts = signature if result else signature + ": any"
        return dict(name=name, kind=kind, args=shown_args, type="`%s`" % result if result else "", doc=fn.get("doc"),
                    notes="; ".join(notes), ts=("static " if fn.get("static") else "") + ts + ";")

    def constructor(self, cls, where, page):
        if cls.get("record"):
            return "`new %s()`, or an object literal with its fields where one is taken" % where
        if "manual_ctor" in cls:
            if not cls.get("signature"):
                self.gaps.append((where, "constructor", "arguments"))
                return "`new %s(...)` (its arguments are not declared)" % where
            return "; ".join("`new %s(%s)`" % (where, form[len("constructor("):-1])
                             for form in constructor_forms(cls["signature"]))
        if "holder" not in cls:
            return "none: objects come from the engine"
        forms = cls.get("ctor", [{"args": []}])
        shown = []
        for form in forms:
            args = form.get("args", [])
            names = self.constructor_names(cls, form) or ["a%d" % i for i in range(len(args))]
            shown.append("`new %s(%s)`" % (where, ", ".join("%s: %s" % (n, self.names.typescript(a))
                                                           for n, a in zip(names, args))))
        return "; ".join(shown)

    def ts_property(self, prefix, name, native, writable, accessors):
        """A property's declaration. A class's properties are accessors, as the engine defines them
        (and TypeScript wants an accessor overridden by one); a setter may take an object literal
        where the getter gives a class."""
        given = self.names.typescript(native) if native else "any"
        taken = self.names.typescript(native, taken=True) if native else "any"
        if not accessors:
            return "%s%s: %s;" % (prefix, name, given)
        static = "static " if prefix.startswith("static ") else ""
        setter = "%sset %s(value: %s);" % (static, name, taken)
        if writable == "write only":
            return setter
        getter = "%sget %s(): %s;" % (static, name, given)
        return getter + (" " + setter if writable else "")

    def literal(self, cls, rows):
        """The object literal script may give for a record or a math value, or None."""
        if cls["native"] in MATH_LITERALS:
            return MATH_LITERALS[cls["native"]]
        fields = ["%s?: %s" % (ts_name(r["name"]), self.names.typescript(r["native"], taken=True) if r["native"] else "any")
                  for r in rows if r["kind"] == "field" or r.get("writable")]
        return "{ %s }" % "; ".join(fields) if fields else "{}"

    def ts_constructors(self, cls):
        if cls.get("record"):
            return ["constructor();"]
        if "manual_ctor" in cls:
            if not cls.get("signature"):
                return ["constructor(...args: any[]);"]
            return [form + ";" for form in constructor_forms(cls["signature"])]
        if "holder" not in cls:
            # Made by the engine only; protected still lets a declared subclass be made.
            return ["protected constructor();"]
        forms = []
        for form in cls.get("ctor", [{"args": []}]):
            args = form.get("args", [])
            names = self.constructor_names(cls, form)
            if names is None:
                self.gaps.append((self.names.natives[cls["native"]][0], "constructor", "argument names"))
                names = ["a%d" % i for i in range(len(args))]
            forms.append("constructor(%s);" % ", ".join("%s: %s" % (n, self.names.typescript(a, taken=True))
                                                          for n, a in zip(names, args)))
        return forms

    def description(self, cls, where):
        """The class's line: its declaration's `doc`, else the first sentence of the comment over
        its native class; a class with neither is a gap."""
        line = cls.get("doc") or self.headers.description(cls["native"])
        if not line:
            self.gaps.append((where, "", "description"))
        return line

    def mark_narrowed(self, declarations):
        """Marks the methods that take fewer forms than the one of an ancestor they replace: script
        calls the class's own, which TypeScript cannot say of a subclass."""
        def arguments(ts):
            return ts.replace("static ", "").rsplit(":", 1)[0]
        forms = {}
        for decl in declarations:
            if decl["kind"] == "class":
                for row in decl["rows"]:
                    if "(" in row["ts"].split(":", 1)[0]:
                        forms.setdefault((decl["native"], row["name"]), set()).add(arguments(row["ts"]))
        for decl in declarations:
            if decl["kind"] != "class":
                continue
            for row in decl["rows"]:
                own = forms.get((decl["native"], row["name"]))
                if not own:
                    continue
                for ancestor in self.lineage(decl["native"])[1:]:
                    theirs = forms.get((ancestor, row["name"]))
                    if theirs is not None:
                        row["narrows"] = not theirs <= own
                        break

    def page(self, module, parents, index):
        out = ["# Module `%s`" % module.name, ""]
        if module.namespace:
            out.append("Its classes are properties of the global object `%s`." % module.namespace)
        elif module.decl.get("class"):
            out.append("Its classes are properties of the global object itself.")
        out += ["", "Members whose names start with one `_` are the engine's own, for its script side: they are listed",
                "apart, as internal, and may change.", ""]
        declarations = []
        for obj in module.decl.get("object", []):
            where = obj.get("script", obj.get("name"))
            title = "The global object" if where == "global" else "`%s`" % where
            rows = self.member_rows(module, obj, where, accessors=False)
            out += ['<a id="%s"></a>' % anchor(where), "", "## %s (plain object)" % title, ""]
            out += tables(rows)
            index.append((where, "object", module.name, anchor(where)))
            declarations.append(dict(kind="object", where=where, rows=rows))
        for cls in module.decl.get("class", []):
            where = module.where(cls)
            out += ['<a id="%s"></a>' % anchor(where), "", "## `%s`" % where, ""]
            line = self.description(cls, where)
            if line:
                out += [line, ""]
            if cls.get("parent"):
                out.append("- derives from: %s" % parents.get(cls["parent"], "`%s`" % cls["parent"].split("::")[-1]))
            out.append("- constructor: " + self.constructor(cls, where, module.name))
            if cls.get("value"):
                out.append("- a value class: getters that give one say whether it is a view or a copy")
            if cls.get("owner"):
                out.append("- ended by its owner: " + cls["owner"])
            out.append("- native class: `%s`" % cls["native"])
            out.append("")
            rows = self.member_rows(module, cls, where)
            out += tables(rows)
            index.append((where, "class", module.name, anchor(where)))
            for row in rows:
                index.append((where + "." + row["name"], row["kind"], module.name, anchor(where)))
            parent = parents.get(cls.get("parent"), None) and self.names.typescript(cls["parent"] + "*").split(" |")[0]
            declarations.append(dict(kind="class", where=where, native=cls["native"], parent=parent, rows=rows, doc=line,
                                     constructors=self.ts_constructors(cls), literal=self.literal(cls, rows)))
        module_refusals = module.decl.get("refusal", [])
        if module_refusals:
            out += ["## Values the module's argument types refuse", ""]
            for r in module_refusals:
                why = r.get("mends") or r.get("design") or ""
                value = r.get("value")
                value = ", ".join(value) if isinstance(value, list) else value
                out.append("- %s refuses %s%s" % (self.names.markdown(r.get("type"), module.name), value,
                                                   ": " + why if why else ""))
            out.append("")
        return "\n".join(out), declarations


# Words script cannot take as a parameter's name.
RESERVED = {"break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete", "do", "else",
            "enum", "export", "extends", "false", "finally", "for", "function", "if", "import", "in", "instanceof",
            "new", "null", "return", "super", "switch", "this", "throw", "true", "try", "typeof", "var", "void",
            "while", "with", "yield", "let", "static", "implements", "interface", "package", "private",
            "protected", "public", "arguments", "eval", "await"}


def usable(names):
    """Whether names can stand as the parameters of one script function: each given, once."""
    return all(names) and len(set(names)) == len(names) and not RESERVED & set(names)


def passed_argument(param):
    """The argument aN a call hands on as one of its own (`a0`, `a1.items`, `*a2.ptr`,
    `static_cast<T>(a3)`, `str(a4)`, `1.0f / a5`), or None when the parameter is made of more
    than one."""
    # Conversions, casts and wrappers around it pass it on all the same.
    text = re.sub(r"[A-Za-z_][\w:]*\s*(?:<(?:[^<>()]|<[^<>()]*>)*>)?\s*\(", "(", param)
    text = re.sub(r"\b\d[\w.]*", "", text)
    words = re.findall(r"[A-Za-z_]\w*(?:(?:\.|->)\w+)*", text)
    if len(words) != 1:
        return None
    match = re.fullmatch(r"a(\d+)(?:(?:\.|->)\w+)*", words[0])
    return int(match.group(1)) if match else None


def signature_forms(fn):
    """The forms a hand-written member's signature writes out, one for each way it is called
    (TypeScript's overloads: `f(a: string): void; f(a: number, b: number): void`), else [None]."""
    signature = fn.get("signature")
    if not signature:
        return [None]
    starts = [0] + [m.end() for m in re.finditer(r";\s*(?=%s\()" % re.escape(fn["name"]), signature)
                    if depth_at(signature, m.start()) == 0]
    ends = [m.start() for m in re.finditer(r";\s*(?=%s\()" % re.escape(fn["name"]), signature)
            if depth_at(signature, m.start()) == 0] + [len(signature)]
    return [signature[a:b].strip() for a, b in zip(starts, ends)]


def constructor_forms(signature):
    """The forms of a hand-written constructor's signature: `constructor(...); constructor(...)`."""
    return signature_forms({"name": "constructor", "signature": signature})


def depth_at(text, index):
    depth = 0
    for i, ch in enumerate(text[:index]):
        depth += ch in "([{<"
        depth -= ch in ")]}" or (ch == ">" and not nativetypes.arrow(text, i))
    return depth


def split_arguments(text):
    """The top-level comma-separated parts of a signature's argument list."""
    return [p for p in nativetypes.split_top(text) if p]


def access(prop):
    if prop.get("write_only") or ("manual_set" in prop and "manual_get" not in prop):
        return "write only"
    if prop.get("read_only"):
        return "read only"
    writable = "set" in prop or "manual_set" in prop or "field" in prop
    return "read and write" if writable else "read only"


def ts_name(name):
    return name if name.replace("_", "a").replace("$", "a").isalnum() and not name[0].isdigit() else '"%s"' % name


def tables(rows):
    out = []
    for internal in (False, True):
        chosen = [r for r in rows if r["internal"] == internal]
        if not chosen:
            continue
        if internal:
            out += ["Internal members:", ""]
        out += ["| member | kind | arguments | type or result | notes |", "|---|---|---|---|---|"]
        for r in chosen:
            out.append("| `%s` | %s | %s | %s | %s |" % (r["name"], r["kind"] + (", internal" if internal else ""),
                                                      cell(r["args"]), cell(r["type"]), cell(r["notes"])))
        out.append("")
    return out


def cell(text):
    return text.replace("|", "\\|")


def enum_page(used):
    out = ["# Enumerations", "", "The script API passes every enumeration as a number: these are the values the members",
           "of the module pages take and give.", ""]
    for native in sorted(used, key=lambda n: n.split("::")[-1]):
        out += ['<a id="%s"></a>' % anchor(native), "", "## `%s`" % native.split("::")[-1], ""]
        if "::" in native:
            out += ["Native: `%s`." % native, ""]
        out += ["| name | value |", "|---|---|"]
        out += ["| `%s` | %s |" % (name, hex(value) if flags(native, used[native]) else value) for name, value in used[native]]
        out.append("")
    return "\n".join(out)


def flags(native, items):
    values = [v for _, v in items if v > 2]
    return ("Bit" in native or "Flag" in native or "Mask" in native) and all(v & (v - 1) == 0 or v == 2 ** v.bit_length() - 1 for v in values)


def main():
    decl_dir, out_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    src_dirs = [pathlib.Path(p) for p in sys.argv[3:]]
    modules = [Module(p) for p in sorted(decl_dir.glob("*.toml"))]
    writer = Writer(modules, Headers(src_dirs), enums.read_all(src_dirs))
    parents = {}
    for m in modules:
        for cls in m.decl.get("class", []):
            parents[cls["native"]] = "[`%s`](%s.md#%s)" % (m.where(cls), m.name, anchor(m.where(cls)))
    out_dir.mkdir(parents=True, exist_ok=True)
    index_rows, search, declarations = [], [], []
    for m in modules:
        where = ("`%s`" % m.namespace) if m.namespace else "the global object"
        objects = list(dict.fromkeys(o.get("script", o.get("name")) for o in m.decl.get("object", [])))
        objects = ["the global object" if o == "global" else "`%s`" % o for o in objects]
        if objects and not m.decl.get("class"):
            where = ", ".join(objects)
        index_rows.append("| `%s` | %s | %d | [%s.md](%s.md) |" % (m.name, where, len(m.decl.get("class", [])), m.name, m.name))
        text, decls = writer.page(m, parents, search)
        declarations += decls
        (out_dir / (m.name + ".md")).write_text(text + "\n")
    (out_dir / "enums.md").write_text(enum_page(writer.names.enums_used) + "\n")
    (out_dir / "events.md").write_text(events.page() + "\n")
    for name, kind, _ in events.HANDLERS:
        search.append(("jsb." + name, "event handler", "events", anchor(name)))
    index = ["# Script API reference", "",
             "Made from the binding declarations when the program is built. Each module's page lists its",
             "classes and plain objects, each class with a line saying what it is, every member with its",
             "kind, its argument types, its type or what it",
             "gives, the values it refuses and why, and whether a getter gives a view (the engine's own value,",
             "read and written in place) or a copy. [enums.md](enums.md) gives the values of the enumerations",
             "the members take, [events.md](events.md) the handlers the engine calls on `jsb`.",
             "`mireth417.d.ts` declares the same for editors; `html/index.html` is the same pages with a search.",
             "Hand-written members whose arguments are not declared, and properties whose type is not, say",
             "\"%s\"." % UNDECLARED, "",
             "| module | where its objects live | classes | page |", "|---|---|---|---|"] + index_rows
    (out_dir / "index.md").write_text("\n".join(index) + "\n")
    writer.mark_narrowed(declarations)
    used = {writer.names.natives[n][0] for n in writer.names.literals_used}
    for decl in declarations:
        if decl.get("where") not in used:
            decl["literal"] = None
    (out_dir / "mireth417.d.ts").write_text(typescript.declarations(declarations, events))
    (out_dir / "gaps.txt").write_text("".join(("%s.%s: %s\n" if gap[1] else "%s%s: %s\n") % gap for gap in writer.gaps))
    htmlsite.write(out_dir, search)


if __name__ == "__main__":
    main()
