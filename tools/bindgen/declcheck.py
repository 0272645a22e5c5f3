"""Checks a declaration before anything is generated from it.

A mistyped key, a value of the wrong kind, keys that contradict each other and names given twice
would otherwise be ignored or end in a traceback; here each one becomes a line naming the class
and the member it belongs to. `problems(decl)` returns those lines (empty when the declaration
is sound); the key tables below are the whole declaration format (tools/bindgen/README.md).
"""

import difflib
import re

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
QUALIFIED = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
RAW = re.compile(r"^(floats|bytes):(\d+)$")
HOLDERS = ("shared", "intrusive")
MAX_PARTS = 64


# Value kinds: each returns what is wrong with a value, or None.
def _text(v):
    return None if isinstance(v, str) and v.strip() else "must be a non-empty string"


def _ident(v):
    return None if isinstance(v, str) and IDENT.match(v) else "must be an identifier"


# A module name ends names (register_all_<module>, jsb_<module>_auto), so it may start with a digit.
MODULE_NAME = re.compile(r"^[A-Za-z0-9_]+$")


def _module_name(v):
    return None if isinstance(v, str) and MODULE_NAME.match(v) else "must be letters, digits and underscores"


def _qualified(v):
    return None if isinstance(v, str) and QUALIFIED.match(v) else "must be a C++ name such as ns::Class"


def _names(v):
    ok = isinstance(v, dict) and all(IDENT.match(k) and isinstance(n, str) and IDENT.match(n) for k, n in v.items())
    return None if ok else "must be a table of field = script name identifiers"


def _flag(v):
    return None if isinstance(v, bool) else "must be true or false"


def _list_of(kind, what):
    def check(v):
        if not isinstance(v, list) or any(kind(e) for e in v):
            return f"must be a list of {what}"
        return None
    return check


def _parts(v):
    ok = isinstance(v, int) and not isinstance(v, bool) and 1 <= v <= MAX_PARTS
    return None if ok else f"must be a whole number from 1 to {MAX_PARTS}"


def _holder(v):
    return None if v in HOLDERS else f"must be one of {', '.join(HOLDERS)}"


def _commands(v):
    ok = (isinstance(v, dict) and set(v) == {"header", "list"} and isinstance(v["header"], str) and v["header"].strip()
          and isinstance(v["list"], str) and IDENT.match(v["list"]))
    return None if ok else 'must be { header = "<path below the source folder>", list = "<macro list>" }'


def _copy(v):
    return None if isinstance(v, bool) or v == "rect" else 'must be true, false or "rect"'


def _type(v):
    """An argument type the generator can convert (tools/bindgen/README.md, argument types)."""
    if not isinstance(v, str) or not v.strip():
        return "must be a non-empty type name"
    raw = RAW.match(v)
    if raw:
        return None if int(raw.group(2)) > 0 else "needs a length of at least 1"
    if v in ("bytes", "const char*"):
        return None
    base = re.sub(r"^const\s+", "", v).rstrip("&").strip()
    if not base or base.endswith("*") and base.rstrip("*").strip() in ("void", "char"):
        return f"'{v}' has no conversion"
    return None


# How a member that stores what it is given keeps it alive (README, "Holds").
HOLDS = ("ref", "script", "cleared", "call", "custom", "engine")


def _hold(v):
    return None if v in HOLDS else f"must be one of {', '.join(HOLDS)}"


# What a getter (or a method reading a member) gives of a record or math value: a view reads and
# writes the native value in place and is the same object while it lives; a copy is a new object.
RETURNS = ("view", "copy")


def _returns(v):
    return None if v in RETURNS else f"must be one of {', '.join(RETURNS)}"


# The script kinds of argument types: which values the shared conversion rules take for each
# (the declaration-driven tests give members those values and list the refusals they meet).
KINDS = ("integer", "number", "flag", "text", "object", "objects", "nullable-objects", "numbers", "record",
         "records", "bytes", "typed-array", "function", "handle", "any")
# The values a refusal names: null (or undefined), a fraction, NaN, a number as text (or text as a
# number), a null entry in a list, a number made up as a handle, an object given as a handle; the
# numbers -1 (negative), 2**31, 2**32, 1e9 and 1e10 (huge); the texts "..", an absolute path and ""
# (empty).
RANGE_VALUES = ("negative", "2**31", "2**32", "1e9", "huge")
REFUSED_VALUES = ("null", "fraction", "nan", "text-number", "null-entry", "made-up", "object") + RANGE_VALUES + (
    "dot-dot", "absolute-path", "empty")


def _kinds(v):
    """type = "kind", or "kind:ns::Class" for a kind that names a class (an object, a list of
    them, a record)."""
    ok = isinstance(v, dict) and all(isinstance(t, str) and isinstance(k, str) and k.split(":", 1)[0] in KINDS
                                     for t, k in v.items())
    return None if ok else f"must be a table of type = kind ({', '.join(KINDS)}), or kind:ns::Class"


def member_scope(cls):
    """What a class's member entry points are named from (js_<scope>_<member>, the name its log
    lines show): `bound_as`, else the native class's namespace with the script name (and the outer
    names of a nested class), so a class script knows under another name is named as script
    knows it."""
    if isinstance(cls.get("bound_as"), str):
        return cls["bound_as"]
    names = list(cls.get("path") or [cls["script"]])
    scope = cls["native"].split("::")[:-1]
    outer = names[:-1]
    if outer and scope[-len(outer):] == outer:
        scope = scope[:-len(outer)]
    return "::".join(scope + names)


def refused_values(r):
    """A refusal's values: one name or a list of them."""
    v = r.get("value")
    return v if isinstance(v, list) else [v]


def refused_places(r):
    """A refusal's arguments: one place (from 1) or a list of them, for arguments refused alike."""
    a = r.get("arg")
    return a if isinstance(a, list) else [a]


def _place(a):
    return isinstance(a, int) and not isinstance(a, bool) and a >= 1


def _refusal_fields(r):
    """What is wrong with one refusal's value and reason (exactly one of `mends`, `design`); a
    refusal of numbers says what it takes (`limit`)."""
    if not all(v in REFUSED_VALUES for v in refused_values(r)) or not refused_values(r):
        return f"'value' must be one or a list of {', '.join(REFUSED_VALUES)}"
    reasons = [k for k in ("mends", "design") if isinstance(r.get(k), str) and r[k].strip()]
    if len(reasons) != 1:
        return "gives the fault it mends ('mends') or that the design makes it ('design'), one of them"
    if "limit" in r and not (isinstance(r["limit"], str) and r["limit"].strip()):
        return "'limit' must say what is taken"
    if any(v in RANGE_VALUES for v in refused_values(r)) and "limit" not in r:
        return "refuses numbers: 'limit' says which it takes"
    return None


def _refusal_list(v, place_key, placed, wrong_place):
    """Refusals of one place each (an argument, a field): the keys of a refusal with `place_key`
    naming where; `placed(r)` tells whether it names a place, `wrong_place` what is wrong if not."""
    if not isinstance(v, list) or not all(isinstance(r, dict) for r in v):
        return "must be a list of tables"
    for r in v:
        known = {place_key, "value", "limit", "mends", "design", "when"}
        if set(r) - known:
            return f"knows only {', '.join(sorted(known))} (not {', '.join(sorted(set(r) - known))})"
        if "when" in r and not (isinstance(r["when"], str) and r["when"].strip()):
            return "'when' must say when the value is refused"
        if not placed(r):
            return wrong_place
        wrong = _refusal_fields(r)
        if wrong:
            return wrong
    return None


def _refuses(v):
    """Member refusals: [{ arg = N (from 1, or a list), value = ..., mends or design = ..., when = ... }]; a
    refusal `when` something else holds (a count past the elements given) is not one the first
    values the tests give meet."""
    return _refusal_list(v, "arg", lambda r: bool(refused_places(r)) and all(_place(a) for a in refused_places(r)),
                         "'arg' must be the argument's place, from 1, or a list of places")


def _field_refuses(v):
    """Record field refusals, in the shape of a member's: [{ field = "<field>", value = ...,
    limit = ..., mends or design = ..., when = ... }]: what a field's setter (and the same key of
    an object literal) refuses beyond the shared rules."""
    return _refusal_list(v, "field", lambda r: isinstance(r.get("field"), str) and bool(IDENT.match(r["field"])),
                         "'field' must name one of the record's fields")


def _departure(d):
    """One departure: { does = ..., mends or design = ... }."""
    if set(d) - {"does", "mends", "design"}:
        return f"knows only does, mends, design (not {', '.join(sorted(set(d) - {'does', 'mends', 'design'}))})"
    if not (isinstance(d.get("does"), str) and d["does"].strip()):
        return "'does' must say what the member does"
    if len([k for k in ("mends", "design") if isinstance(d.get(k), str) and d[k].strip()]) != 1:
        return "gives the fault it mends ('mends') or that the design makes it ('design'), one of them"
    return None


def _departures(v):
    """The module's named departures, for members that share one: { name = { does, mends } }."""
    if not isinstance(v, dict) or not all(IDENT.match(k) and isinstance(d, dict) for k, d in v.items()):
        return "must be a table of name = { does = ..., mends or design = ... }"
    for name, d in v.items():
        wrong = _departure(d)
        if wrong:
            return f"{name}: {wrong}"
    return None


def _departs(v):
    """What a member does that its documented behaviour does not, and why: [{ does = ..., mends
    or design = ... }], or the name of one the module declares under [departure] (a refusal is
    declared under 'refuses' instead)."""
    if not isinstance(v, list) or not v or not all(isinstance(d, (dict, str)) for d in v):
        return "must be a list of tables or names of the module's departures"
    for d in v:
        if isinstance(d, str):
            if d not in CLASSES.departures:
                return f"names no departure the module declares ('{d}')"
            continue
        wrong = _departure(d)
        if wrong:
            return wrong
    return None


def _type_refusals(v):
    """Module refusals of an argument type's own conversion: [{ type, value, mends or design }]."""
    if not isinstance(v, list) or not all(isinstance(r, dict) for r in v):
        return "must be a list of tables"
    for r in v:
        if not isinstance(r.get("type"), str) or set(r) - {"type", "value", "limit", "mends", "design"}:
            return "each gives 'type', 'value' and 'mends' or 'design'"
        wrong = _refusal_fields(r)
        if wrong:
            return wrong
    return None


def _outputs(v):
    ok = isinstance(v, list) and all(isinstance(n, int) and not isinstance(n, bool) and n >= 1 for n in v)
    return None if ok else "must be a list of argument places, from 1"


INTEGER_KINDS = ("int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "size", "enum")


def _int_kind(v):
    return None if v in INTEGER_KINDS else f"must be one of {', '.join(INTEGER_KINDS)}"


def _stores(v):
    """What a setter stores, as documented, where it is not the value as converted (a mask, a
    clamp); one it does not document is a departure ('departs')."""
    return None if isinstance(v, str) and v.strip() else "must say what the setter stores"


def _int_kinds(v):
    ok = isinstance(v, dict) and all(IDENT.match(k) and v2 in INTEGER_KINDS for k, v2 in v.items())
    return None if ok else f"must be a table of field = integer kind ({', '.join(INTEGER_KINDS)})"


def _lifetime(v):
    return None if v == "engine" else 'must be "engine"'


def object_classes(type_text):
    """The classes a textual argument type names objects of (pointers, lists of them, wrappers)."""
    if not isinstance(type_text, str) or not names_objects(type_text):
        return []
    inner = re.sub(r"^const\s+", "", type_text).rstrip("&").strip()
    wrapped = re.search(r"<\s*(?:const\s+)?([\w:]+)\s*\*?\s*>$", inner)
    name = wrapped.group(1) if wrapped else inner.rstrip("*").strip()
    return [re.sub(r"^const\s+", "", name).strip()]


class Classes:
    """What the declarations of a folder say about their classes: which a native owner may end
    while script names them (`owner`), which live as long as the engine (`lifetime`), and their
    parents, so that a derived class inherits both."""

    def __init__(self, decls=()):
        self.info = {}
        self.script_paths = {}  # native -> the class's path from the global object
        self.kinds = {}         # argument type -> its script kind, as the modules declare them
        self.type_refusals = {}  # argument type -> [(value, reason)] its own conversion refuses
        self.departures = {}     # the checked module's named departures ([departure])
        for decl in decls:
            namespace = decl.get("namespace") if isinstance(decl.get("namespace"), str) else None
            for cls in decl.get("class", []) if isinstance(decl.get("class"), list) else []:
                if isinstance(cls, dict) and isinstance(cls.get("native"), str):
                    self.info[cls["native"]] = cls
                    names = cls.get("path") if isinstance(cls.get("path"), list) else [cls.get("script")]
                    if all(isinstance(n, str) for n in names):
                        self.script_paths[cls["native"]] = ".".join(([namespace] if namespace else []) + names)
            if isinstance(decl.get("kinds"), dict):
                self.kinds.update({t: k for t, k in decl["kinds"].items() if isinstance(k, str)})
            for r in decl.get("refusal", []) if isinstance(decl.get("refusal"), list) else []:
                if isinstance(r, dict) and isinstance(r.get("type"), str):
                    why = "mends" if "mends" in r else "design"
                    for value in refused_values(r):
                        self.type_refusals.setdefault(r["type"], []).append((value, r.get(why), why))

    def _walk(self, native, key):
        seen = set()
        while native in self.info and native not in seen:
            seen.add(native)
            if key in self.info[native]:
                return self.info[native][key]
            native = self.info[native].get("parent")
        return None

    def owner(self, native):
        return self._walk(native, "owner")

    def engine(self, native):
        return self._walk(native, "lifetime") == "engine"

    def state_rule(self, native):
        return self._walk(native, "state_rule")


CLASSES = Classes()

# The integer types a declaration names, each with the conversion it stands for (integer kinds).
INTEGER_TYPES = {"int8_t": "int8", "uint8_t": "uint8", "int16_t": "int16", "uint16_t": "uint16", "int32_t": "int32",
                 "uint32_t": "uint32", "int64_t": "int64", "uint64_t": "uint64", "size_t": "size"}
PLAIN_KINDS = {"bool": "flag", **{t: "integer" for t in INTEGER_TYPES}, "float": "number",
               "double": "number", "std::string": "text", "const char*": "text", "bytes": "bytes"}
WRAPPED_OBJECT = re.compile(r"^(?:[\w:]+::)?(Present|Ref|Opaque|Copy)<\s*(?:const\s+)?([\w:]+)\s*>$")
LIST = re.compile(r"^(?:ox::bindgen::(List|ListWithNulls)|std::vector)<\s*(.+?)\s*>$")


def script_kind(type_text):
    """The script kind of an argument type and the script path of the class it names (or None):
    (kind, path), or (None, None) for a type this folder does not classify (an enumeration, or a
    module's own type nobody declared under `kinds`)."""
    if not isinstance(type_text, str):
        return None, None
    base = re.sub(r"^const\s+", "", type_text).rstrip("&").strip()
    if base in CLASSES.kinds:
        kind, _, native = CLASSES.kinds[base].partition(":")
        return kind, CLASSES.script_paths.get(native) if native else None
    if base in PLAIN_KINDS or type_text in PLAIN_KINDS:
        return PLAIN_KINDS.get(base, PLAIN_KINDS.get(type_text)), None
    if RAW.match(base):
        return "bytes", None
    wrapped = WRAPPED_OBJECT.match(base)
    if wrapped:
        return "object", CLASSES.script_paths.get(wrapped.group(2))
    listed = LIST.match(base)
    if listed:
        element = listed.group(2)
        inner = re.sub(r"^const\s+", "", element).strip()
        if inner.endswith("*"):
            kind = "nullable-objects" if listed.group(1) == "ListWithNulls" else "objects"
            return kind, CLASSES.script_paths.get(inner.rstrip("*").strip())
        element_kind, path = script_kind(element)
        if element_kind in ("integer", "number", "flag"):
            return "numbers", None
        # Any other list takes an empty array; its elements' own rules are their type's.
        return "records", path if element_kind == "record" else None
    if base.endswith("*"):
        return "object", CLASSES.script_paths.get(base.rstrip("*").strip())
    if base in CLASSES.script_paths:
        return "record", CLASSES.script_paths[base]
    return None, None


def type_refusals(type_text):
    """The refusals declared for a type, or for every specialization of its template
    ("ns::Ref<*>")."""
    base = re.sub(r"^const\s+", "", type_text).rstrip("&").strip() if isinstance(type_text, str) else ""
    template = re.sub(r"<.*>$", "<*>", base)
    return CLASSES.type_refusals.get(base, []) + (CLASSES.type_refusals.get(template, []) if template != base else [])


def _check_owner_hold(kind, member, where, out):
    """A script hold keeps script objects only: it cannot keep an object its native owner ends;
    an engine hold is only for objects that live as long as the engine."""
    types = [member.get("type")] if kind == "prop" else member.get("args", [])
    named = [c for t in types if isinstance(types, list) for c in object_classes(t)]
    hold = member.get("hold")
    if hold == "script":
        for native in named:
            owner = CLASSES.owner(native)
            if owner:
                out.append(f"{where}: hold = \"script\" keeps script objects, but {native} objects belong to {owner}: "
                           "declare the hold that owner's objects need (ref, cleared or custom)")
                return
    elif hold == "engine":
        others = [n for n in named if not CLASSES.engine(n)]
        if not named or others:
            out.append(f"{where}: hold = \"engine\" is for objects that live as long as the engine "
                       f"(classes declared lifetime = \"engine\"), not {', '.join(others) or 'what it is given'}")


def names_objects(type_text):
    """Whether a value of the type names bound objects: a pointer to a class, a list of them, or
    a module's object wrapper (`Present<T>`, `Ref<T>`, `Opaque<T>`: an object that must be given)."""
    base = re.sub(r"^const\s+", "", type_text).rstrip("&").strip() if isinstance(type_text, str) else ""
    if base.endswith("*"):
        return base.rstrip("*").strip() not in ("void", "char", "const char")
    return bool(re.search(r"(List|ListWithNulls|vector)<.*\*\s*>$", base) or re.search(r"(^|::)(Present|Ref|Opaque)<", base))


def takes_objects(kind, member):
    if kind == "prop":
        return names_objects(member.get("type"))
    args = member.get("args", [])
    return isinstance(args, list) and any(names_objects(a) for a in args)


# Argument types the text shows to name no object: numbers, booleans, text and raw data.
VALUE_TYPES = {"bool", *INTEGER_TYPES, "float", "double", "std::string", "const std::string&", "const char*", "bytes"}


def names_no_object(type_text):
    return isinstance(type_text, str) and (type_text in VALUE_TYPES or bool(RAW.match(type_text)))


def given_values_only(kind, member):
    """Whether everything the member is given is plainly a value (no object, record or wrapper)."""
    types = [member.get("type")] if kind == "prop" else member.get("args", [])
    return isinstance(types, list) and all(names_no_object(t) for t in types)


def gives_values(kind, member):
    """Whether a member hands native code values at all: a method or constructor form (not
    static), or a setter."""
    if kind == "prop":
        return "set" in member
    return not (kind == "fn" and member.get("static"))


def _tables(v):
    ok = isinstance(v, list) and all(isinstance(e, dict) for e in v)
    return None if ok else "must be a list of tables"


def _groups(v):
    ok = isinstance(v, dict) and all(IDENT.match(k) and _tables(fns) is None for k, fns in v.items())
    return None if ok else "must be a table of group name = list of member tables"


_texts = _list_of(_text, "strings")
_types = _list_of(_type, "convertible types")
_idents = _list_of(_ident, "identifiers")

# Key tables: key -> (kind, required).
MODULE_KEYS = {
    "module": (_module_name, True), "namespace": (_ident, False), "includes": (_texts, False),
    "header_includes": (_texts, False), "parts": (_parts, False), "library": (_ident, False),
    "fields_in_place": (_flag, False), "checked_receivers": (_flag, False),
    "groups": (_groups, False), "class": (_tables, False), "on_register": (_text, False),
    "manual_library": (_ident, False), "manual_on_register": (_qualified, False), "registrar": (_ident, False),
    "object": (_tables, False), "kinds": (_kinds, False), "refusal": (_type_refusals, False),
    "departure": (_departures, False),
}
# A plain object script reaches (a namespace object, the global object): its hand-written members.
OBJECT_KEYS = {"name": (_ident, True), "script": (_text, True), "prop": (_tables, False), "fn": (_tables, False)}
CLASS_KEYS = {
    "signature": (_text, False),
    "script": (_ident, True), "native": (_qualified, True), "path": (_idents, False),
    "bound_as": (_qualified, False), "parent": (_qualified, False), "holder": (_holder, False),
    "ctor_ignores_args": (_flag, False), "ctor": (_tables, False), "record": (_flag, False),
    "fields": (_idents, False), "copies": (_idents, False), "integers": (_int_kinds, False), "script_names": (_names, False), "literal": (_flag, False),
    "copy": (_copy, False), "copy_last": (_flag, False), "finalizer": (_flag, False), "aliases": (_list_of(_qualified, "C++ names"), False), "prop": (_tables, False), "fn": (_tables, False),
    "log_ended_writes": (_flag, False),
    "manual_ctor": (_qualified, False), "manual_finalizer": (_qualified, False), "marked": (_flag, False),
    "registered": (_flag, False), "functions_first": (_flag, False), "owner": (_text, False), "doc": (_text, False),
    "lifetime": (_lifetime, False), "value": (_flag, False), "state_rule": (_qualified, False),
    "commands": (_commands, False), "field_refuses": (_field_refuses, False),
}
CTOR_KEYS = {"args": (_types, False), "make": (_text, False), "attach": (_text, False), "hold": (_hold, False),
             "overloaded": (_flag, False), "refuses": (_refuses, False), "outputs": (_outputs, False),
             "departs": (_departs, False), "names": (_idents, False)}
PROP_KEYS = {
    "name": (_ident, True), "field": (_ident, False), "type": (_text, False), "get": (_text, False),
    "set": (_text, False), "get_conv": (_text, False), "set_conv": (_text, False),
    "read_only": (_flag, False), "write_only": (_flag, False), "before_fields": (_flag, False),
    "hold": (_hold, False), "store_failed": (_flag, False), "manual_get": (_qualified, False),
    "manual_set": (_qualified, False), "manual_value": (_qualified, False), "fast_get": (_qualified, False),
    "raw": (_flag, False), "static": (_flag, False), "in_place": (_flag, False), "returns": (_returns, False),
    "refuses": (_refuses, False), "outputs": (_outputs, False), "takes": (_types, False),
    "integer": (_int_kind, False), "stores": (_stores, False), "departs": (_departs, False),
    "gives": (_text, False), "doc": (_text, False),
}
FN_KEYS = {
    "name": (_ident, True), "native": (_ident, False), "args": (_types, False), "ret": (_text, False),
    "returns": (_returns, False), "ret_conv": (_text, False), "call": (_text, False),
    "static": (_flag, False), "native_static": (_flag, False), "hold": (_hold, False), "overloaded": (_flag, False),
    "when": (_text, False), "manual": (_qualified, False), "fast": (_qualified, False),
    "raw": (_flag, False), "in_place": (_flag, False), "refuses": (_refuses, False), "outputs": (_outputs, False),
    "takes": (_types, False), "departs": (_departs, False),
    "names": (_idents, False), "gives": (_text, False), "doc": (_text, False), "signature": (_text, False),
}
# What a hand-written member gives instead: its function converts and calls itself.
GENERATED_PROP = ("field", "type", "get", "set", "get_conv", "set_conv", "read_only", "write_only", "before_fields",
                  "store_failed", "integer")
GENERATED_FN = ("native", "args", "ret", "ret_conv", "call", "overloaded", "when")
MANUAL_PROP = ("manual_get", "manual_set", "manual_value")


HAND_WRITTEN_KEYS = ("manual", "fast", "fast_get") + MANUAL_PROP


def names_hand_written(decl):
    """Whether the module names hand-written functions (members, fast paths, constructors,
    finalizers or its hook)."""
    classes = decl.get("class", [])
    members = [m for c in classes for m in c.get("prop", []) + c.get("fn", [])]
    return ("manual_on_register" in decl or bool(decl.get("object"))
            or any(k in m for m in members for k in HAND_WRITTEN_KEYS)
            or any(k in c for c in classes for k in ("manual_ctor", "manual_finalizer")))


def is_manual(kind, member):
    """A member whose entries are hand-written functions (a fast path over a generated member
    is not: the generated member stays)."""
    return "manual" in member if kind == "fn" else any(k in member for k in MANUAL_PROP)
RECORD_ONLY = ("fields", "copies", "integers", "script_names", "literal", "copy", "copy_last", "field_refuses")


def _keys(table, known, where, out):
    """Reports unknown, missing and ill-typed keys of one table; returns the keys it can trust."""
    good = {}
    for key, value in table.items():
        if key not in known:
            near = difflib.get_close_matches(key, known, n=1)
            hint = f" (did you mean '{near[0]}'?)" if near else f" (known: {', '.join(known)})"
            out.append(f"{where}: unknown key '{key}'{hint}")
            continue
        wrong = known[key][0](value)
        if wrong:
            out.append(f"{where}: '{key}' {wrong}")
            continue
        good[key] = value
    for key, (_, required) in known.items():
        if required and key not in table:
            out.append(f"{where}: missing key '{key}'")
    return good


def _member(table, known, rules, where, out):
    """The keys of one member table, then its key rules when every key is sound."""
    before = len(out)
    good = _keys(table, known, where, out)
    if len(out) == before:
        rules(good, where, out)
    return good


def _member_name(kind, table, n):
    name = table.get("name")
    return f"{kind} '{name}'" if isinstance(name, str) and IDENT.match(name) else f"{kind} #{n + 1}"


def _class_name(cls, index):
    script = cls.get("script")
    return f"class {script}" if isinstance(script, str) and script else f"class #{index + 1}"


def _check_hold(kind, member, where, out):
    _check_owner_hold(kind, member, where, out)
    _check_given_hold(kind, member, where, out)


def _check_given_hold(kind, member, where, out):
    """Every member handing native code objects (a method, constructor form or setter, whatever
    its name) declares what keeps them alive: 'call' when native code only reads them during the
    call. The text shows pointers, lists of them and object wrappers; what it cannot tell (records
    and argument wrappers that name objects) the generated body checks at compile time. A member
    plainly given values only declares no hold."""
    if not gives_values(kind, member):
        if "hold" in member and not takes_objects(kind, member):
            out.append(f"{where}: 'hold' is only for a member given objects")
    elif takes_objects(kind, member):
        if "hold" not in member:
            out.append(f"{where}: is given objects but declares no 'hold' ({', '.join(HOLDS)}; "
                       "'call' when native code only reads them during the call)")
    elif "hold" in member and given_values_only(kind, member):
        out.append(f"{where}: 'hold' is only for a member given objects")


def _check_ctor(form, where, out):
    _check_places("ctor", form, where, out)
    _check_documentation("ctor", form, where, out)
    if "make" in form and "attach" in form:
        out.append(f"{where}: gives both 'make' and 'attach'")
    _check_hold("ctor", form, where, out)


def _check_manual_hold(kind, member, where, out):
    """A hand-written method or setter takes what its function reads, which the declaration cannot
    see: it says what keeps what it is given alive ('call' when it keeps nothing)."""
    hands = member.get("manual_set") if kind == "prop" else not member.get("static")
    if hands and "hold" not in member:
        out.append(f"{where}: is hand-written: declare its 'hold' ({', '.join(HOLDS)}; 'call' when it keeps "
                   "nothing it is given)")
    elif not hands and "hold" in member:
        out.append(f"{where}: 'hold' is for a hand-written method or setter")


def _check_manual_prop(p, where, out):
    _check_manual_hold("prop", p, where, out)
    given = [k for k in GENERATED_PROP + ("fast_get",) if k in p]
    rules = [
        (given, f"is hand-written ({', '.join(k for k in MANUAL_PROP if k in p)}) but gives {', '.join(repr(k) for k in given)}"),
        ("manual_value" in p and ("manual_get" in p or "manual_set" in p), "gives a value and accessors"),
        ("manual_value" in p and not p.get("static"), "'manual_value' is for a static property (a value on the constructor)"),
        ("manual_value" in p and p.get("raw"), "'raw' is for accessors, not a value"),
        ("manual_value" in p and p.get("in_place"), "a value is set once the class exists: it has no place to reserve"),
    ]
    out.extend(f"{where}: {text}" for bad, text in rules if bad)


def _check_prop(p, where, out):
    _check_places("prop", p, where, out)
    _check_documentation("prop", p, where, out)
    if is_manual("prop", p):
        _check_manual_prop(p, where, out)
        return
    getter = ("get" in p or "field" in p) and not p.get("write_only")
    setter = ("set" in p or "field" in p) and not p.get("read_only")
    rules = [
        (p.get("static"), "a static property must be hand-written ('manual_get', 'manual_set' or 'manual_value')"),
        (p.get("raw"), "'raw' needs 'manual_get' or 'manual_set'"),
        (p.get("in_place"), "'in_place' is for a hand-written member"),
        ("fast_get" in p and not getter, "'fast_get' needs a generated getter to stand in for"),
        ("field" not in p and "get" not in p and "set" not in p, "gives none of 'field', 'get', 'set'"),
        ("set" in p and "type" not in p, "'set' needs 'type' (the type the value is converted to)"),
        ("type" in p and "set" not in p, "'type' is used only with 'set'"),
        (p.get("read_only") and p.get("write_only"), "is both read_only and write_only"),
        (p.get("read_only") and "set" in p, "is read_only but gives 'set'"),
        (p.get("write_only") and "get" in p, "is write_only but gives 'get'"),
        ("get_conv" in p and not getter, "'get_conv' without a getter"),
        ("integer" in p and not getter, "'integer' is the kind a getter reads back: it has no getter"),
        ("stores" in p and not setter, "'stores' says what a setter stores: it has no setter"),
        ("integer" in p and ("get_conv" in p or "returns" in p), "'integer' reads the value itself: leave 'get_conv' and 'returns' out"),

        ("set_conv" in p and not setter, "'set_conv' without a setter"),
    ]
    out.extend(f"{where}: {text}" for bad, text in rules if bad)
    _check_hold("prop", p, where, out)


def _places(kind, member):
    """How many arguments the member's forms take at most (a setter takes one)."""
    if kind == "prop":
        return 1
    return len(member.get("args", member.get("takes", []))) if isinstance(member.get("args", member.get("takes", [])), list) else 0


def _check_places(kind, member, where, out):
    """Refusals and outputs name arguments the member takes; `takes` is for hand-written members."""
    if "takes" in member and not is_manual(kind, member):
        out.append(f"{where}: 'takes' is for a hand-written member (a generated one gives 'args' or 'type')")
    places = _places(kind, member)
    for r in member.get("refuses", []) if isinstance(member.get("refuses"), list) else []:
        for a in refused_places(r) if isinstance(r, dict) else []:
            if _place(a) and a > places:
                out.append(f"{where}: refuses argument {a}, which it does not take")
    for n in member.get("outputs", []) if isinstance(member.get("outputs"), list) else []:
        if isinstance(n, int) and n > places:
            out.append(f"{where}: output {n} is an argument it does not take")


def _check_documentation(kind, member, where, out):
    """What the reference shows of a member: 'names' name the arguments 'args' or 'takes' give the
    types of, one each; 'gives' says what a hand-written member, or a getter that hands its value
    to a conversion ('get_conv'), gives, which another generated one declares with 'ret' or
    'type'; 'signature' writes out a hand-written method's arguments and
    result in script terms (read by the reference alone: what the member is called with in the
    declaration-driven tests stays 'takes')."""
    types = member.get("args", member.get("takes"))
    if "names" in member and (not isinstance(types, list) or len(member["names"]) != len(types)):
        out.append(f"{where}: 'names' needs one name for each type of 'args' or 'takes'")
    # A getter whose conversion makes what script reads has no type of its own to say it.
    converted = kind == "prop" and "get_conv" in member and "set" not in member
    if "gives" in member and not is_manual(kind, member) and not converted:
        out.append(f"{where}: 'gives' is for a hand-written member or a read-only getter with a 'get_conv': "
                   "a generated one gives its 'ret' or 'type'")
    signature = member.get("signature")
    if isinstance(signature, str) and not re.fullmatch(re.escape(str(member.get("name"))) + r"\((.*)\)(: .+)?", signature):
        out.append(f"{where}: 'signature' must read {member.get('name')}(name: type, ...): type")
    if isinstance(signature, str) and not is_manual(kind, member):
        out.append(f"{where}: 'signature' is for a hand-written member: a generated one declares 'args' and 'ret'")


def _check_fn(f, where, out):
    _check_places("fn", f, where, out)
    _check_documentation("fn", f, where, out)
    if is_manual("fn", f):
        given = [k for k in GENERATED_FN + ("fast",) if k in f]
        if given:
            out.append(f"{where}: is hand-written ('manual') but gives {', '.join(repr(k) for k in given)}")
        _check_manual_hold("fn", f, where, out)
        return
    ret = f.get("ret", "void")
    rules = [
        (f.get("raw"), "'raw' needs 'manual'"),
        (f.get("in_place"), "'in_place' is for a hand-written member"),
        (ret == "custom" and "call" not in f, "ret = \"custom\" needs 'call' (it writes the result)"),
        ("native" in f and "call" in f, "gives both 'native' and 'call'"),
        ("returns" in f and (ret == "void" or ret.endswith("*")), "'returns' needs a record or math value as result"),
        (f.get("returns") == "view" and f.get("static"), "a static function has no member to give a view of"),
        (f.get("returns") == "view" and "ret_conv" in f, "'returns' = \"view\" reads the member itself: leave 'ret_conv' out"),
        ("ret_conv" in f and ret in ("void", "custom"), "'ret_conv' without a result to convert"),
    ]
    out.extend(f"{where}: {text}" for bad, text in rules if bad)
    _check_hold("fn", f, where, out)


def _check_manual_order(cls, name, out):
    """A module whose hand-written members live in a library above it defines them after its own
    registrar has made the class: in each list they follow the generated members, so that the
    order script sees is the declared one."""
    lists = [("prop", "proto", cls.get("prop", [])), ("fn", "proto", [f for f in cls.get("fn", []) if not f.get("static")]),
             ("fn", "static", [f for f in cls.get("fn", []) if f.get("static")])]
    for kind, space, members in lists:
        if space == "proto" and kind == "prop":
            members = [p for p in members if not p.get("static")]
        seen_manual = None
        for m in members if isinstance(members, list) else []:
            if not isinstance(m, dict) or m.get("in_place"):
                continue
            if is_manual(kind, m):
                seen_manual = seen_manual or m.get("name")
            elif seen_manual:
                out.append(f"{name}: {kind} '{m.get('name')}' is generated but declared after the hand-written "
                           f"'{seen_manual}', which the manual registrar defines after every generated member: declare it first")
                return


def _check_overloads(cls, name, out):
    """A hand-written function takes its own arguments: it is the only declaration of its name."""
    forms = {}
    for f in cls.get("fn", []):
        if isinstance(f, dict) and isinstance(f.get("name"), str):
            forms.setdefault((f["name"], f.get("static") is True), []).append(f)
    for (member, _), fs in forms.items():
        if len(fs) > 1 and any(is_manual("fn", f) for f in fs):
            out.append(f"{name}: fn '{member}' is hand-written and has no other declaration")
        if sum("fast" in f for f in fs) > 1:
            out.append(f"{name}: fn '{member}' gives 'fast' more than once")


def _check_in_place(cls, name, out):
    """Only a module whose hand-written members live above it reserves places for them: in any
    other, the class registrar defines every member in its place."""
    for kind in ("prop", "fn"):
        for m in cls.get(kind, []):
            if isinstance(m, dict) and m.get("in_place") and is_manual(kind, m):
                out.append(f"{name}: {kind} '{m.get('name')}': 'in_place' is for a module with 'manual_library' "
                           "(here every member is defined in its place)")


def _check_class(cls, name, sound, out, extras=False):
    """Key rules (when every key of the class is sound) and members of one class."""
    record = cls.get("record", False)
    rules = [] if not sound else [
        (not record and any(k in cls for k in RECORD_ONLY),
         f"{', '.join(repr(k) for k in RECORD_ONLY if k in cls)} only apply to a record"),
        (not record and "holder" not in cls and ("ctor" in cls or "ctor_ignores_args" in cls),
         "a constructor needs 'holder'"),
        # Arguments ignored: at most one form, taking nothing (its own `make` or `attach`).
        ("ctor" in cls and cls.get("ctor_ignores_args", record)
         and (len(cls["ctor"]) != 1 or cls["ctor"][0].get("args")),
         "gives 'ctor' forms with arguments but ignores constructor arguments"),
        ("parent" in cls and cls.get("parent") == cls.get("native"), "is its own parent"),
        ("manual_ctor" in cls and any(k in cls for k in ("holder", "ctor", "ctor_ignores_args")),
         "gives 'manual_ctor' (which makes its native object itself) and a generated constructor"),
        # What a hand-written constructor takes, for the reference alone: its forms in script terms.
        ("signature" in cls and "manual_ctor" not in cls,
         "'signature' is for a hand-written constructor ('manual_ctor'): a generated one declares 'ctor' forms"),
        (isinstance(cls.get("signature"), str) and not re.fullmatch(r"constructor\(.*\)(; constructor\(.*\))*", cls["signature"]),
         "'signature' must read constructor(name: type, ...), its forms separated by '; '"),
        ("manual_finalizer" in cls and cls.get("finalizer") is False, "gives 'manual_finalizer' but 'finalizer = false'"),
        (cls.get("registered") is False and "aliases" in cls, "'aliases' are registered, but 'registered = false'"),
        (extras and ("manual_ctor" in cls or "manual_finalizer" in cls),
         "a hand-written constructor or finalizer is made with its class: the module's own library must hold it"),
        (cls.get("copy_last") and cls.get("copy") is False, "'copy_last' places a copy that 'copy = false' removes"),
        (any(f not in cls.get("fields", []) for f in cls.get("copies", [])),
         f"'copies' names fields it does not list: {', '.join(f for f in cls.get('copies', []) if f not in cls.get('fields', []))}"),
        (any(r["field"] not in cls.get("fields", []) for r in cls.get("field_refuses", [])),
         f"'field_refuses' names fields it does not list: {', '.join(r['field'] for r in cls.get('field_refuses', []) if r['field'] not in cls.get('fields', []))}"),
        (any(f not in cls.get("fields", []) for f in cls.get("integers", {})),
         f"'integers' names fields it does not list: {', '.join(f for f in cls.get('integers', {}) if f not in cls.get('fields', []))}"),
    ]
    out.extend(f"{name}: {text}" for bad, text in rules if bad)

    for n, form in enumerate(cls.get("ctor", [])):
        _member(form, CTOR_KEYS, _check_ctor, f"{name}: ctor form {n}", out)

    # Properties and methods share the prototype, statics the constructor: a name twice in
    # one of them would silently replace the first definition.
    members = {}

    def claim(kind, member, space):
        seen = members.setdefault(space, {})
        if member in seen and not (kind == seen[member] == "fn"):
            out.append(f"{name}: {kind} '{member}' is already declared as {seen[member]} '{member}'")
        else:
            seen.setdefault(member, kind)

    for field in cls.get("fields", []):
        claim("field", cls.get("script_names", {}).get(field, field), "proto")
    for n, p in enumerate(cls.get("prop", [])):
        good = _member(p, PROP_KEYS, _check_prop, f"{name}: {_member_name('prop', p, n)}", out)
        if "name" in good:
            claim("prop", good["name"], "static" if good.get("static") else "proto")
    if record and cls.get("copy", True):
        claim("record method", "copy", "proto")
    for n, f in enumerate(cls.get("fn", [])):
        static = f.get("static") is True
        good = _member(f, FN_KEYS, _check_fn, f"{name}: {'static ' if static else ''}{_member_name('fn', f, n)}", out)
        if "name" in good:
            claim("fn", good["name"], "static" if static else "proto")
    if sound:
        _check_overloads(cls, name, out)
        if extras:
            _check_manual_order(cls, name, out)
        else:
            _check_in_place(cls, name, out)


def _check_object(obj, index, out):
    """A plain object's members are hand-written functions: no class stands behind them to
    generate a body from. Its methods declare their holds as a class's hand-written methods do."""
    name = f"object {obj.get('name')}" if isinstance(obj.get("name"), str) else f"object #{index + 1}"
    good = _keys(obj, OBJECT_KEYS, name, out)
    seen = set()
    for kind, keys in (("prop", PROP_KEYS), ("fn", FN_KEYS)):
        for n, m in enumerate(good.get(kind, [])):
            where = f"{name}: {_member_name(kind, m, n)}"
            member = _member(m, keys, lambda g, w, o: None, where, out)
            if not is_manual(kind, member):
                out.append(f"{where}: a plain object's members are hand-written ('manual', 'manual_get', 'manual_set')")
            elif kind == "fn":
                _check_fn(member, where, out)
            else:
                _check_manual_prop(member, where, out)
            if member.get("static"):
                out.append(f"{where}: 'static' is for a class's constructor; a plain object has none")
            if member.get("in_place"):
                out.append(f"{where}: 'in_place' reserves a place among a class's generated members")
            if isinstance(member.get("name"), str):
                if member["name"] in seen:
                    out.append(f"{where}: '{member['name']}' is already declared on this object")
                seen.add(member["name"])
    return good.get("name")


def expand_groups(decl, out):
    """Members several classes share are declared once under `groups` and named in a class's `fn`
    by `{ group = "<name>" }`, which stands for the group's members in their order."""
    groups = decl.get("groups")
    if _groups(groups) if groups is not None else False:
        return
    for index, cls in enumerate(decl.get("class", []) if _tables(decl.get("class", [])) is None else []):
        fns = cls.get("fn")
        if not isinstance(fns, list):
            continue
        expanded = []
        for f in fns:
            if isinstance(f, dict) and set(f) == {"group"}:
                if isinstance(f["group"], str) and f["group"] in (groups or {}):
                    expanded.extend(dict(member) for member in groups[f["group"]])
                else:
                    out.append(f"{_class_name(cls, index)}: fn group '{f['group']}' is not declared under 'groups'")
            else:
                expanded.append(f)
        cls["fn"] = expanded


def problems(decl, file_stem, others=()):
    """Every problem of a parsed declaration, one line each; empty when it can be generated.
    The build names the generated files after the declaration file, so `module` must match it.
    Member groups are expanded in place first. `others`: the declarations beside it, for what
    they say about the classes this one names."""
    global CLASSES
    CLASSES = Classes([decl, *others])
    if isinstance(decl.get("departure"), dict):
        CLASSES.departures = decl["departure"]
    out = []
    expand_groups(decl, out)
    good = _keys(decl, MODULE_KEYS, "module", out)
    module_keys = good
    if "module" in good and good["module"] != file_stem:
        out.append(f"module: 'module' is '{good['module']}' but the file is named {file_stem}.toml")
    if "manual_on_register" in good and "manual_library" not in good:
        out.append("module: 'manual_on_register' needs 'manual_library' (the library whose registrar calls it)")
    if "manual_library" in good and good["manual_library"] == good.get("library", "ox_bindings_auto"):
        out.append(f"module: 'manual_library' is the module's own library {good['manual_library']}: leave it out")
    if "class" in decl and "class" not in good:
        return out
    classes = decl.get("class", [])
    registered, natives, stems = {}, {}, {}
    for index, cls in enumerate(classes):
        name = _class_name(cls, index)
        before = len(out)
        good = _keys(cls, CLASS_KEYS, name, out)
        _check_class(good, name, len(out) == before, out, "manual_library" in decl)
        if "script" not in good or "native" not in good:
            continue
        # The script name a class is registered under in the namespace object.
        script = ".".join(good.get("path") or [good["script"]])
        if script in registered:
            out.append(f"{name}: script name '{script}' is already taken by class #{registered[script] + 1}")
        registered.setdefault(script, index)
        native, stem = good["native"], member_scope(good)
        if native in natives:
            out.append(f"{name}: native class {native} is already bound by class #{natives[native] + 1}")
        elif stem in stems:
            # Member entry points are named from member_scope (js_<stem>_<member>).
            out.append(f"{name}: its entry points would be named from {stem} like those of class #{stems[stem] + 1}")
        natives.setdefault(native, index)
        stems.setdefault(stem, index)
    objects = set()
    for index, obj in enumerate(decl.get("object", []) if "object" in module_keys else []):
        name = _check_object(obj, index, out)
        if name in objects:
            out.append(f"object {name}: declared twice")
        objects.add(name)
    for index, cls in enumerate(classes):
        parent = cls.get("parent")
        if isinstance(parent, str) and parent in natives and natives[parent] > index:
            out.append(f"{_class_name(cls, index)}: registered before its parent {parent}")
    return out
