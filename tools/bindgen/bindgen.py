#!/usr/bin/env python3
"""Writes the script binding module of one declaration file (TOML).

    bindgen.py <declaration.toml> <output directory>
    bindgen.py --manual <declaration.toml> <output directory>
    bindgen.py --outputs [--manual] <declaration.toml>

gives jsb_<module>_auto.h, jsb_<module>_auto.cpp and jsb_<module>_manual_auto.h (the hand-written
functions the declaration names). A module whose hand-written members live in a library above it
(`manual_library`) gets its manual header and jsb_<module>_manual_auto.cpp (their registrar) from
the second form, run for that library. The third prints the names of the files a run writes.
Every body is straight-line code over the
small runtime in bindings/auto/jsb_auto_runtime.h; the declaration format is described in
tools/bindgen/README.md.
"""

import json
import pathlib
import re
import sys
import tomllib

import commands
import declcheck


class DeclError(Exception):
    pass


def c_name(native):
    """ox::gfx::Color -> ox_gfx_Color (the stem of every generated name)."""
    return native.replace("::", "_")


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Param:
    """One argument: where it is converted into and how it is handed to the native call.
    `runs_script`: its conversion may call script (getters, proxies, array elements), which may end
    objects converted before; `view`: it points into script memory that script may take away."""

    RAW = re.compile(r"^(floats|bytes):(\d+)$")
    # Read from the value alone: numbers, booleans and strings never call script.
    PLAIN = {"bool", "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t", "int64_t", "uint64_t", "size_t",
             "float", "double", "std::string", "const char*"}

    def __init__(self, type_text, index):
        self.type_text = type_text
        self.var = f"a{index}"
        self.index = index
        self.view = type_text == "bytes"
        self.runs_script = False
        raw = self.RAW.match(type_text)
        if raw:
            kind = "Floats" if raw.group(1) == "floats" else "Bytes"
            self.storage = f"ox::bindgen::{kind}<{raw.group(2)}>"
            self.passed = f"{self.var}.v"
        elif type_text == "bytes":
            self.storage = "ox::bindgen::RawView"
            self.passed = self.var
        elif type_text == "const char*":
            self.storage = "ox::bindgen::Text"
            self.passed = f"{self.var}.text().c_str()"
        elif re.sub(r"^const\s+", "", type_text).rstrip("&").strip() == "std::string":
            self.storage = "ox::bindgen::Text"
            self.passed = f"{self.var}.text()"
        else:
            base = re.sub(r"^const\s+", "", type_text).rstrip("&").strip()
            if not base or base.endswith("*") and base.rstrip("*").strip() in ("void", "char"):
                raise DeclError(f"argument type '{type_text}' has no conversion")
            self.storage = base
            self.passed = self.var
            # A record, list or object (or an enumeration, which the text does not tell apart).
            self.runs_script = runs_script(type_text)


# A pointer to a bound class converts by reading the object's native pointer: no property is read.
BOUND_POINTER = re.compile(r"^(const\s+)?[A-Za-z_][\w:]*\s*\*$")


def runs_script(type_text):
    if type_text in Param.PLAIN:
        return False
    pointer = BOUND_POINTER.match(type_text)
    return not (pointer and type_text not in declcheck.CLASSES.kinds and type_text not in ("void*", "const void*"))


class Writer:
    def __init__(self):
        self.lines = []
        self.entries = {}  # entry points of hand-written functions written here: entry -> function

    def __call__(self, text=""):
        self.lines.extend(text.split("\n") if text else [""])

    def text(self):
        return "\n".join(self.lines) + "\n"


# Member names that are C++ keywords carry an infix in their bound names.
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
    "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"}


def member_stem(cls, name):
    infix = "cpp_keyword_" if name in CPP_KEYWORDS else ""
    return f"js_{c_name(declcheck.member_scope(cls))}_{infix}{name}"


def script_name(cls, field):
    return cls.get("script_names", {}).get(field, field)


# What the class and member being generated are called in the checks' messages.
WHERE = {"text": ""}


def type_kind(type_text):
    """The integer kind an integer type names (declcheck.INTEGER_TYPES), or None."""
    if not isinstance(type_text, str):
        return None
    return declcheck.INTEGER_TYPES.get(re.sub(r"^const\s+", "", type_text).rstrip("&").strip())


def kind_enum(kind):
    return f"ox::bindgen::IntKind::{kind.upper()}"


def emit_int_check(w, expr, kind, indent, member):
    """An integer read back by its declared kind must be of that kind (or an enumeration, read through
    it); an integer read without a declared kind is a declaration left incomplete. Both are
    checked at compile time."""
    where = WHERE["text"] + (f": {member}" if member else "")
    if kind:
        message = f"{where}: the value is not a {kind} (declare the kind of integer its conversion is)"
        w(f"{indent}static_assert(ox::bindgen::IS_INT_OF<{kind_enum(kind)}, decltype({expr})>, {c_string(message)});")
    else:
        message = f"{where}: an integer: declare its kind (int32, uint32, int64, uint64, size, ...)"
        w(f"{indent}static_assert(!ox::bindgen::IS_INTEGER<decltype({expr})>, {c_string(message)});")


def int_read(expr, kind):
    return f"ox::bindgen::asInt<{kind_enum(kind)}>({expr})" if kind else expr


def emit_hold_check(w, member, params, indent, gives=True):
    """The types the text cannot classify (records, argument wrappers, enumerations) are checked at
    compile time: a member that declares no hold is given no object, one that declares one is."""
    if not gives:
        return
    unknown = [p for p in params if not declcheck.names_no_object(p.type_text) and not declcheck.names_objects(p.type_text)]
    if not unknown:
        return
    where = WHERE["text"]
    if "hold" not in member:
        for p in unknown:
            w(f"{indent}static_assert(!ox::bindgen::namesObjects<{p.storage}>(), {c_string(f'{where}: is given objects (argument {p.index + 1}) but declares no hold')});")
    elif not any(declcheck.names_objects(p.type_text) for p in params):
        cond = " || ".join(f"ox::bindgen::namesObjects<{p.storage}>()" for p in unknown)
        w(f"{indent}static_assert({cond}, {c_string(f'{where}: declares a hold but is given no objects')});")


def emit_kind_check(w, params, indent):
    """A type the declarations do not classify must be an enumeration (converted as a number);
    any other type of a module's own declares its script kind under `kinds`, so the tests that
    give every member the values the conversion rules take know what to give it."""
    where = WHERE["text"]
    for p in params:
        if declcheck.script_kind(p.type_text)[0] is None:
            message = f"{where}: argument {p.index + 1}: a type of its own: declare its script kind under 'kinds'"
            w(f"{indent}static_assert(std::is_enum_v<{p.storage}>, {c_string(message)});")


def convert_args(w, params, fail_name, indent, on_fail, keeps=False):
    """Converts every argument, then checks that every object converted still exists: script run
    by a later conversion may have ended one. Every object converted is held until the body
    returns (ConvertedObjects). Views into script memory are taken last, when no script runs any
    more. The first failure logs and runs on_fail."""
    guarded = keeps or any(p.runs_script for p in params)
    if guarded:
        w(f"{indent}ox::bindgen::ConvertedObjects converted;")
    elif any(declcheck.names_objects(p.type_text) for p in params):
        w(f"{indent}const ox::bindgen::ConvertedObjects::Unheld unheld;")
    for p in sorted(params, key=lambda p: p.view):
        w(f"{indent}{p.storage} {p.var}{{}};")
        w(f"{indent}if (!ox::bindgen::arg(args[{p.index}], &{p.var})) {{")
        if guarded:
            # Names the argument when what failed was a list too long.
            w(f"{indent}    converted.argumentFailed(__FILE__, __LINE__, {c_string(fail_name)}, {p.index});")
        else:
            w(f"{indent}    ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(fail_name)});")
        w(f"{indent}    {on_fail}")
        w(f"{indent}}}")
    if guarded:
        w(f"{indent}if (!converted.alive(__FILE__, __LINE__, {c_string(fail_name)})) return false;")


# Whether receivers are class-checked (module key `checked_receivers`): a member called on an
# object of another class finds no native object instead of reinterpreting a foreign one.
CHECKED_RECEIVERS = False


def self_expr(native):
    if CHECKED_RECEIVERS:
        return f"ox::bindgen::receiverAs<{native}>(s)"
    return f"static_cast<{native} *>(s.nativeThis())"


def read_self(w, native, indent, on_gone="return true;"):
    """The receiver's native object, read after the arguments: their conversion may have let it go."""
    w(f"{indent}auto *self = {self_expr(native)};")
    w(f"{indent}if (!self) {on_gone}")


# ---- entry points that take the common call straight from V8's arguments ----
# (bindings/auto/jsb_direct_entry.h: numbers, booleans, enumerations and bound objects in; numbers,
# booleans and enumerations out; the generic body takes every other call.) Declared kinds the
# runtime can never take directly, and expressions naming the call's state, keep the generic entry.

def names_state(expr):
    """Names the call's state, or returns from the generic body itself."""
    return re.search(r"\b(s|args|return)\b", expr) is not None


def direct_kind(param):
    return not param.storage.startswith("ox::bindgen::") and param.passed == param.var


def checked_flag():
    return "true" if CHECKED_RECEIVERS else "false"


# Members that free, replace or resize an object's state. A class declaring `state_rule` (a
# function, inherited) asks it before each of them: `const char *rule(self, "member")` gives null to
# let the call run, else the reason it is refused (the engine made the object, live objects name
# it), which one line reports. So whatever the class, an object the engine made and handed to script
# goes on as the engine left it: a window's texture resized by script would no longer fit the
# framebuffer the engine draws the window with.
STATE_MEMBERS = ("destroy", "initialize", "reset", "destroySurface", "resize")


def state_guard(cls, fn):
    if fn.get("static") or fn["name"] not in STATE_MEMBERS:
        return None
    return declcheck.CLASSES.state_rule(cls["native"])


def emit_state_guard(w, cls, fn, indent):
    rule = state_guard(cls, fn)
    if rule is not None:
        path = declcheck.CLASSES.script_paths.get(cls["native"], cls["script"])
        w(f"{indent}if (const char *refused = {rule}(self, {c_string(fn['name'])})) {{")
        w(f"{indent}    return ox::bindgen::refuseStateMember({c_string(path + '.' + fn['name'])}, refused);")
        w(f"{indent}}}")


def emit_direct_method(w, cls, fn, params, bound):
    """The entry point of a method whose arguments may all come straight from V8; False when the
    declaration asks for the generic one (a script hold, a result conversion of its own, a view).
    Other holds say what native code does with the objects, which changes nothing here."""
    if fn.get("static") or fn.get("overloaded") or keeps_in_script(fn) or "ret_conv" in fn or "returns" in fn:
        return False
    if state_guard(cls, fn) is not None:
        return False
    if fn.get("ret", "void") == "custom" or fn.get("ret", "void").endswith("*"):
        return False
    if not all(direct_kind(p) for p in params):
        return False
    expr = call_expr(cls, fn, params)
    if names_state(expr):
        return False
    native = cls["native"]
    types = "".join(f", {p.storage}" for p in params)
    # A null where the declaration refuses one takes the generic body, which reports it.
    refused = sum(1 << p.index for p in refused_nulls(fn, params))
    unused = "[[maybe_unused]] "
    lambda_params = "".join(f", {unused}{p.storage} {p.var}" for p in params)
    # A call without a result may be a statement (`call`), as the generic body writes it.
    body = (f"-> void {{ {expr}; }}" if fn.get("ret", "void") == "void"
            else f"-> decltype(auto) {{ return {int_read(expr, type_kind(fn.get('ret')))}; }}")
    w(f"void SE_ENTRY({bound})(const v8::FunctionCallbackInfo<v8::Value> &info) {{")
    w(f"    ox::bindgen::directMethod<{native}, {checked_flag()}, {hex(refused)}U{types}>(")
    w(f"        info, []({unused}{native} *self{lambda_params}) {body}, {bound}, {c_string(bound)});")
    w("}")
    return True


def emit_direct_getter(w, native, field, get_expr, getter, checked):
    """A field is read through its member pointer, whose type says whether it can be direct."""
    w(f"void SE_ENTRY({getter})(const v8::FunctionCallbackInfo<v8::Value> &info) {{")
    if field and get_expr == f"self->{field}":
        w(f"    ox::bindgen::directFieldGetter<{native}, {checked}>(info, &{native}::{field}, {getter}, {c_string(getter)});")
    else:
        w(f"    ox::bindgen::directGetter<{native}, {checked}>(")
        w(f"        info, []([[maybe_unused]] {native} *self) -> decltype(auto) {{ return {get_expr}; }}, {getter}, {c_string(getter)});")
    w("}")


def emit_direct_field_setter(w, native, field, setter):
    # The generic field setter reads the receiver unchecked (setMember): so does this one.
    w(f"void SE_ENTRY({setter})(const v8::FunctionCallbackInfo<v8::Value> &info) {{")
    w(f"    ox::bindgen::directFieldSetter<{native}, false>(info, &{native}::{field}, {setter}, {c_string(setter)});")
    w("}")


def call_expr(cls, fn, params):
    if "call" in fn:
        expr = fn["call"]
        for i, p in enumerate(params):
            expr = re.sub(rf"\ba{i}\b", p.passed, expr)
        return expr
    native = fn.get("native", fn["name"])
    args = ", ".join(p.passed for p in params)
    if fn.get("static"):
        return f"{cls['native']}::{native}({args})"
    return f"self->{native}({args})"


def keeps_in_script(member):
    return member.get("hold") == "script"


def emit_keep(w, member, key, indent, receiver=False):
    """hold = "script": the receiver's script object keeps what the call was given (an add*
    member adds to what it kept), or, for a receiver `self` whose native object names a store of
    its own, that store (ox::bindgen::keepConverted)."""
    if keeps_in_script(member):
        adding = "true" if re.match(r"^_?add", member.get("name", "")) else "false"
        if receiver:
            w(f"{indent}ox::bindgen::keepConverted(converted, s, self, {kept_key(key)}, {adding});")
        else:
            w(f"{indent}converted.keepIn(s, {kept_key(key)}, {adding});")


def emit_call_and_result(w, fn, expr, fail_name, indent, on_fail):
    ret = fn.get("ret", "void")
    receiver = not fn.get("static")
    if ret == "void":
        w(f"{indent}{expr};")
        emit_keep(w, fn, fn["name"], indent, receiver)
        return
    if ret == "custom":
        w(f"{indent}if (!({expr})) {{")
    elif fn.get("returns") == "view":
        w(f"{indent}if (!ox::bindgen::readMemberView(s, self, {expr})) {{")
    else:
        conv = fn.get("ret_conv", "ox::bindgen::ret")
        if ret.endswith("*"):
            conv = fn.get("ret_conv", "ox::bindgen::retPtr")
        elif fn.get("returns") == "copy":
            conv = fn.get("ret_conv", "ox::bindgen::retOwned")
        kind = type_kind(ret) if "ret_conv" not in fn else None
        if kind:
            emit_int_check(w, expr, kind, indent, "result")
        w(f"{indent}if (!{conv}(s.result(), {int_read(expr, kind)})) {{")
    w(f"{indent}    ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(fail_name)});")
    w(f"{indent}    {on_fail}")
    w(f"{indent}}}")
    emit_keep(w, fn, fn["name"], indent, receiver)


def refused_nulls(fn, params):
    """The object arguments a form's declaration refuses null for, without a condition."""
    out = []
    for r in fn.get("refuses", []):
        values = r["value"] if isinstance(r["value"], list) else [r["value"]]
        if "when" in r or "null" not in values:
            continue
        for place in declcheck.refused_places(r):
            p = params[place - 1] if 0 < place <= len(params) else None
            if p is not None and p.type_text.strip().endswith("*") and p not in out:
                out.append(p)
    return out


def emit_refused_nulls(w, fn, params, fail_name, indent, on_fail):
    """A form's declared refusals of null are made here, once the receiver is read: the native call
    and its glue are never given the null they refuse."""
    for p in refused_nulls(fn, params):
        w(f"{indent}if (!{p.var}) {{")
        w(f"{indent}    ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(fail_name)});")
        w(f"{indent}    {on_fail}")
        w(f"{indent}}}")


def emit_function(w, cls, overloads):
    """A method or static function; several declarations of one name are its overloads."""
    first = overloads[0]
    static = bool(first.get("static"))
    bound = member_stem(cls, first["name"]) + ("_static" if static else "")
    native = cls["native"]
    w(f"static bool {bound}(se::State &s) {{")
    w("    const auto &args = s.argList();")
    if len(overloads) == 1 and not first.get("overloaded"):
        params = [Param(t, i) for i, t in enumerate(first.get("args", []))]
        w(f"    if (args.size() != {len(params)}) return ox::bindgen::wrongCount(__FILE__, __LINE__, args.size(), {len(params)});")
        WHERE["text"] = f"class {cls['script']}: fn '{first['name']}'"
        emit_hold_check(w, first, params, "    ", not static)
        emit_kind_check(w, params, "    ")
        if not static and params:
            # A receiver without a native object converts nothing (and reports nothing).
            w("    if (!s.nativeThis()) return true;")
        convert_args(w, params, bound, "    ", "return false;", keeps_in_script(first))
        if not static:
            read_self(w, native, "    ")
        emit_state_guard(w, cls, first, "    ")
        emit_refused_nulls(w, first, params, bound, "    ", "return false;")
        emit_call_and_result(w, first, call_expr(cls, first, params), bound, "    ", "return false;")
        w("    return true;")
        w("}")
        if not emit_direct_method(w, cls, first, params, bound):
            w(f"SE_BIND_FUNC({bound})")
        w()
        return bound
    else:
        counts = sorted({len(o.get("args", [])) for o in overloads})
        test = " && ".join(f"args.size() != {c}" for c in counts)
        w(f"    if ({test}) return ox::bindgen::noOverload(__FILE__, __LINE__, args.size());")
        if not static:
            # A receiver without a native object does nothing, whatever the arguments.
            w("    if (!s.nativeThis()) return true;")
        for n, fn in enumerate(overloads):
            params = [Param(t, i) for i, t in enumerate(fn.get("args", []))]
            # A method form calling a static native overload names it as the static it is.
            cand = f"{bound}{'_static' if fn.get('native_static') and not static else ''}__SWIG_{n}"
            guard = f" && ({fn['when']})" if "when" in fn else ""
            w(f"    if (args.size() == {len(params)}{guard}) do {{ // {cand}")
            WHERE["text"] = f"class {cls['script']}: fn '{fn['name']}'"
            emit_hold_check(w, fn, params, "        ", not static)
            emit_kind_check(w, params, "        ")
            convert_args(w, params, cand, "        ", "break;", keeps_in_script(fn))
            if not static:
                read_self(w, native, "        ")
            emit_state_guard(w, cls, fn, "        ")
            emit_refused_nulls(w, fn, params, cand, "        ", "break;")
            emit_call_and_result(w, fn, call_expr(cls, fn, params), cand, "        ", "break;")
            w("        return true;")
            w("    } while (false);")
        w("    return ox::bindgen::noOverload(__FILE__, __LINE__, args.size());")
    w("}")
    w(f"SE_BIND_FUNC({bound})")
    w()
    return bound


def emit_property(w, cls, prop):
    """Getter and setter of one property; a field is read and written in place."""
    native = cls["native"]
    stem = member_stem(cls, prop["name"])
    field = prop.get("field")
    getter = setter = None
    get_expr = prop.get("get", f"self->{field}" if field else None)
    if get_expr and not prop.get("write_only"):
        getter = stem + "_get"
        # A declared view of a member reads it in place; a declared copy is a new object owning one.
        default = {"copy": "ox::bindgen::retOwned"}.get(prop.get("returns"), "ox::bindgen::ret")
        conv = prop.get("get_conv", default)
        # An integer reads back by the kind declared for it (`integer`, or the setter's type).
        plain_read = "get_conv" not in prop and "returns" not in prop
        kind = (prop.get("integer") or type_kind(prop.get("type"))) if plain_read else None
        read = f"{conv}(s.result(), {int_read(get_expr, kind)})"
        if prop.get("returns") == "view" and "get_conv" not in prop:
            read = f"ox::bindgen::readMemberView(s, self, {get_expr})"
        w(f"static bool {getter}(se::State &s) {{")
        w(f"    auto *self = {self_expr(native)};")
        w("    if (!self) return true;")
        if plain_read:
            WHERE["text"] = f"class {cls['script']}: prop '{prop['name']}'"
            emit_int_check(w, get_expr, kind, "    ", None)
        w(f"    if (!{read}) return ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(getter)});")
        w("    return true;")
        w("}")
        if conv == "ox::bindgen::ret" and "returns" not in prop and not names_state(get_expr):
            emit_direct_getter(w, native, None if kind else field, int_read(get_expr, kind), getter, checked_flag())
        else:
            w(f"SE_BIND_PROP_GET({getter})")
    if (field or "set" in prop) and not prop.get("read_only"):
        setter = stem + "_set"
        conv = prop.get("set_conv", "ox::bindgen::arg")
        w(f"static bool {setter}(se::State &s) {{")
        if "set" in prop:
            w("    const auto &args = s.argList();")
            stores_failed = bool(prop.get("store_failed"))
            WHERE["text"] = f"class {cls['script']}: prop '{prop['name']}'"
            emit_hold_check(w, prop, [Param(prop["type"], 0)], "    ")
            emit_kind_check(w, [Param(prop["type"], 0)], "    ")
            on_gone = f"return ox::bindgen::endedWrite({c_string(setter)});" if cls.get("log_ended_writes") else "return true;"
            # An object without a native object drops the value unread, as a method converts
            # nothing for one; the receiver is read again once the value is converted.
            w(f"    if (!s.nativeThis()) {on_gone}")
            emit_setter_value(w, prop["type"], conv, setter, stores_failed)
            read_self(w, native, "    ", on_gone)
            w(f"    {prop['set']};")
            emit_keep(w, prop, prop["name"], "    ", True)
            if stores_failed:
                w(f"    if (!ok) return ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(setter)});")
            w("    return true;")
        else:
            w(f"    return ox::bindgen::setMember<{native}>(s, &{native}::{field}, {setter_conversion(conv)}, {kept_key(prop['name'])}, __FILE__, __LINE__, {c_string(setter)});")
        w("}")
        if "set" not in prop and conv == "ox::bindgen::arg":
            emit_direct_field_setter(w, native, field, setter)
        else:
            w(f"SE_BIND_PROP_SET({setter})")
    w()
    return getter, setter


def emit_setter_value(w, type_text, conv, setter, stores_failed=False):
    """A setter's value `v`, converted (and its objects checked) before the receiver is read. With
    `stores_failed`, what a failed conversion left is stored too (as a write in place would) and the
    failure is reported after the store."""
    # A value naming objects may be kept by the setter's hold, which takes them from here.
    guarded = runs_script(type_text) or declcheck.names_objects(type_text)
    if guarded:
        w("    ox::bindgen::ConvertedObjects converted;")
    w(f"    {type_text} v{{}};")
    if stores_failed:
        w(f"    const bool ok = {conv}(args[0], &v);")
    else:
        w(f"    if (!{conv}(args[0], &v)) return ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(setter)});")
    if guarded:
        w(f"    if (!converted.alive(__FILE__, __LINE__, {c_string(setter)})) return false;")


def kept_key(name):
    """The hidden property of a receiver holding what its field `name` names (see keepNamed)."""
    return c_string(f"__held_{name}")


def setter_conversion(conv):
    return f"[](const se::Value &v, auto *to) {{ return {conv}(v, to); }}"


def emit_field(w, cls, name, script=None, kind=None, refuses=None):
    """A record field read and written in place; its type picks the conversion (record_fields.h),
    an integer's its declared kind (`integers`, or the property's `integer`), its refusals beyond
    the shared rules are declared (`field_refuses`, or the property's `refuses`)."""
    native = cls["native"]
    stem = member_stem(cls, script or script_name(cls, name))
    kind = kind or cls.get("integers", {}).get(name)
    # A field the record lists under `copies` reads as a new object owning a copy, not a view.
    read = (f"ox::bindgen::retOwned(s.result(), self->{name})" if name in cls.get("copies", [])
            else f"ox::bindgen::readIntegerField<{kind_enum(kind)}>(s.result(), self->{name})" if kind
            else f"ox::bindgen::readField(s, self, &self->{name})")
    w(f"static bool {stem}_get(se::State &s) {{")
    w(f"    auto *self = {self_expr(native)};")
    w("    if (!self) return true;")
    where = f"class {cls['script']}: field '{name}'"
    if kind:
        message = f"{where}: the field is not a {kind} (declare the kind of integer its conversion is)"
        w(f"    static_assert(ox::bindgen::IS_INT_FIELD_OF<{kind_enum(kind)}, decltype(self->{name})>, {c_string(message)});")
    else:
        message = f"{where}: an integer: declare its kind under 'integers' (int32, uint32, int64, uint64, size, ...)"
        w(f"    static_assert(!ox::bindgen::IS_INTEGER_FIELD<decltype(self->{name})>, {c_string(message)});")
    refuses = field_refusals(cls, name) if refuses is None else refuses
    if not any("made-up" in declcheck.refused_values(r) for r in refuses):
        message = (f"{where}: takes only handles native code issued: declare what it refuses under 'field_refuses' "
                   "(made-up, object)")
        w(f"    static_assert(!ox::bindgen::IS_HANDLE_FIELD<decltype(self->{name})>, {c_string(message)});")
    w(f"    if (!{read}) return ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(stem + '_get')});")
    w("    return true;")
    w("}")
    w(f"SE_BIND_PROP_GET({stem}_get)")
    w(f"static bool {stem}_set(se::State &s) {{")
    conv = setter_conversion("ox::bindgen::writeField")
    w(f"    return ox::bindgen::setMember<{native}>(s, &{native}::{name}, {conv}, {kept_key(script or script_name(cls, name))}, __FILE__, __LINE__, {c_string(stem + '_set')});")
    w("}")
    w(f"SE_BIND_PROP_SET({stem}_set)")
    w()
    return stem + "_get", stem + "_set"


def split_native(native):
    ns, _, name = native.rpartition("::")
    return ns, name


def literal_declaration(cls):
    name = split_native(cls['native'])[1]
    return (f"bool sevalue_to_native(const se::Value &from, {name} *to, se::Object *ctx = nullptr); "
            f"bool literalFields(const ox::bindgen::Literal &from, {name} *to);")


def emit_literal(w, cls):
    """Object literal to record: the keys in field order, each absent one leaving its field. The
    key names are made once per engine, so a call reads each key by its script string."""
    ns, name = split_native(cls["native"])
    fields = cls.get("fields", [])
    w(f"namespace {ns} {{")
    w(f"bool literalFields(const ox::bindgen::Literal &from, {name} *to) {{")
    if fields:
        # Written once per engine: the table stays out of read-only storage.
        keys = ", ".join(c_string(script_name(cls, f)) for f in fields)
        w(f"    static se::PropertyName keys[] = {{{keys}}};")
        w("    bool ok = true;")
        for i, f in enumerate(fields):
            w(f"    ok = from.field(keys[{i}], &to->{f}) && ok;")
        w("    return ok;")
    else:
        w("    (void)from, (void)to;")
        w("    return true;")
    w("}")
    w(f"bool sevalue_to_native(const se::Value &from, {name} *to, se::Object * /*ctx*/) {{")
    w("    return ox::bindgen::recordFrom(from, to);")
    w("}")
    w(f"}} // namespace {ns}")
    w()


def emit_alive(w, cls):
    """Whether the objects a record's fields name (deeply) still exist: a record script kept may
    name objects freed since, which must not reach native code."""
    ns, name = split_native(cls["native"])
    w(f"namespace {ns} {{")
    w(f"bool recordAlive(const {name} &r) {{")
    checks = [f"ox::bindgen::alive(r.{f})" for f in cls.get("fields", [])]
    if not checks:
        w("    (void)r;")
    w(f"    return {' && '.join(checks) if checks else 'true'};")
    w("}")
    w(f"}} // namespace {ns}")
    w()


def emit_copy(w, cls):
    """copy(value): the whole record from a fresh default one filled by the value. The usual
    form returns this object; copy = "rect" takes the rectangle conversion and returns a plain
    object with the rectangle's numbers."""
    native = cls["native"]
    bound = member_stem(cls, "copy")
    w(f"static bool {bound}(se::State &s) {{")
    w("    const auto &args = s.argList();")
    w("    if (args.size() != 1) return ox::bindgen::wrongCount(__FILE__, __LINE__, args.size(), 1);")
    w("    ox::bindgen::ConvertedObjects converted;")
    w(f"    {native} value{{}};")
    w(f"    if (!sevalue_to_native(args[0], &value, nullptr)) return ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(bound)});")
    w(f"    if (!converted.alive(__FILE__, __LINE__, {c_string(bound)})) return false;")
    read_self(w, native, "    ")
    w("    *self = value;")
    w("    ox::bindgen::endViewsIn(self, sizeof(*self));")
    # The objects the copied fields name are kept as their setters keep them.
    for f in cls.get("fields", []):
        w(f"    ox::bindgen::keepNamed(s, {kept_key(script_name(cls, f))}, self->{f});")
    if cls.get("copy") == "rect":
        w("    nativevalue_to_se(*self, &s.result(), nullptr);")
    else:
        w("    s.result().setObject(s.receiver());")
    w("    return true;")
    w("}")
    w(f"SE_BIND_FUNC({bound})")
    w()
    return bound


def emit_constructor(w, cls):
    native, stem, script = cls["native"], c_name(cls["native"]), cls["script"]
    bound = f"js_new_{stem}"
    holder = cls["holder"]
    attach = {"shared": "ox::bindgen::attachShared", "intrusive": "ox::bindgen::attachIntrusive"}.get(holder)
    if not attach:
        raise DeclError(f"{script}: holder '{holder}' cannot be made by a constructor")
    forms = cls.get("ctor", [{"args": []}])

    def make(form, params):
        key = "attach" if "attach" in form else "make"
        if key in form:
            expr = form[key]
            for i, p in enumerate(params):
                expr = re.sub(rf"\ba{i}\b", p.passed, expr)
            return expr
        return f"{native}({', '.join(p.passed for p in params)})"

    def creation(form, params):
        # attach: the expression makes and attaches the object itself (a holder of its own).
        if "attach" in form:
            return make(form, params)
        return f"{attach}(s, new (std::nothrow) {native}({make(form, params)}))"

    w(f"static bool {bound}(se::State &s) {{")
    w("    const auto &args = s.argList();")
    if cls.get("ctor_ignores_args"):
        w("    (void)args;")
        if "attach" in forms[0]:
            emit_creation(w, forms[0], creation(forms[0], []), "    ", bound)
        else:
            w(f"    return {creation(forms[0], []) if 'ctor' in cls else f'{attach}(s, new (std::nothrow) {native}())'};")
    elif len(forms) == 1:
        params = [Param(t, i) for i, t in enumerate(forms[0].get("args", []))]
        WHERE["text"] = f"class {script}: ctor form 0"
        emit_hold_check(w, forms[0], params, "    ")
        emit_kind_check(w, params, "    ")
        if forms[0].get("overloaded"):
            # The one form script reaches of a constructor overloaded natively: counted as a set.
            w(f"    if (args.size() != {len(params)}) return ox::bindgen::illegalCtor(__FILE__, __LINE__, {c_string(script)});")
        else:
            w(f"    if (args.size() != {len(params)}) return ox::bindgen::wrongCount(__FILE__, __LINE__, args.size(), {len(params)});")
        convert_args(w, params, bound, "    ", "return false;", keeps_in_script(forms[0]))
        emit_creation(w, forms[0], creation(forms[0], params), "    ", bound)
    else:
        for n, form in enumerate(forms):
            params = [Param(t, i) for i, t in enumerate(form.get("args", []))]
            cand = f"{bound}__SWIG_{n}"
            w(f"    if (args.size() == {len(params)}) do {{ // {cand}")
            WHERE["text"] = f"class {script}: ctor form {n}"
            emit_hold_check(w, form, params, "        ")
            emit_kind_check(w, params, "        ")
            convert_args(w, params, cand, "        ", "break;", keeps_in_script(form))
            emit_creation(w, form, creation(form, params), "        ", cand)
            w("    } while (false);")
        w(f"    return ox::bindgen::illegalCtor(__FILE__, __LINE__, {c_string(script)});")
    w("}")
    w(f"SE_BIND_CTOR({bound}, __jsb_{stem}_class, js_delete_{stem})")
    w()
    return bound


def emit_creation(w, form, expr, indent, bound):
    """The object made, then (hold = "script") what it was given kept by its script object. A
    hand-written attach that refuses what it was given prints the conversion pair, as an argument
    failing its conversion does."""
    if "attach" not in form and not keeps_in_script(form):
        w(f"{indent}return {expr};")
        return
    failed = (f"return ox::bindgen::conversionFailed(__FILE__, __LINE__, {c_string(bound)});" if "attach" in form
              else "return false;")
    w(f"{indent}if (!({expr})) {failed}")
    if keeps_in_script(form):
        emit_keep(w, dict(form, name="ctor"), "ctor", indent)
    w(f"{indent}return true;")



# ---- hand-written members ----

# Forms of the hand-written functions a declaration names; the generator declares each in the
# module's manual header, which the hand-written file includes, so a signature that differs fails
# to compile rather than to link.
BODY = "bool {}(se::State &s);"
RAW = "void {}(const v8::FunctionCallbackInfo<v8::Value> &info);"
VALUE = "se::Value {}();"
HOOK = "bool {}(se::Object *global);"
INVOKE = {"fn": "callFunction", "get": "callGetter", "set": "callSetter"}


class Manual:
    """The hand-written functions a module names (`manual`, `fast`, `manual_get`, ...): their
    declarations, the generated entries hand-written fast paths fall back to, and, for a module
    whose hand-written members live in a library above it (`manual_library`), the definitions
    its registrar `register_all_<module>_manual` makes after the module's own."""

    def __init__(self, decl):
        self.module = decl["module"]
        self.extras = "manual_library" in decl
        self.hook = decl.get("manual_on_register")
        self.decls = {}       # namespace -> declaration lines, in first-use order
        self.fallbacks = []   # declarations of generated entries
        self.classes = []     # (native, [Reg]) defined by the manual registrar
        self.entries = Writer()  # entry points of the manual registrar's file
        self.definers = []    # declarations of the definers of plain objects' members
        if self.hook:
            self.declare(self.hook, HOOK)

    def declare(self, qualified, form):
        ns, name = split_native(qualified)
        lines = self.decls.setdefault(ns, [])
        if form.format(name) not in lines:
            lines.append(form.format(name))

    def fallback(self, entry):
        line = f"void SE_ENTRY({entry})(const v8::FunctionCallbackInfo<v8::Value> &);"
        if line not in self.fallbacks:
            self.fallbacks.append(line)

    def header(self, source_name):
        w = Writer()
        w(f"// Generated by tools/bindgen from {source_name}; do not edit.")
        w("// The hand-written functions the declarations name, declared for the file defining them.")
        w("#pragma once")
        w()
        w("#include <v8-function-callback.h>")
        w()
        w('#include "script/jswrapper/v8/Value.h"')
        w('#include "script/jswrapper/v8/Wrappers.h"')
        w()
        w("namespace se {")
        w("class Object;")
        w("class State;")
        w("} // namespace se")
        w()
        w("// NOLINTBEGIN(readability-identifier-naming)")
        for ns, lines in self.decls.items():
            if ns:
                w(f"namespace {ns} {{")
            for line in lines:
                w(line)
            if ns:
                w(f"}} // namespace {ns}")
        if self.fallbacks:
            w("// Generated entries that hand-written fast paths fall back to.")
            for line in self.fallbacks:
                w(line)
        if self.definers:
            w("// Each defines the hand-written members of one plain object on the object given (true when")
            w("// every definition was made).")
            for line in self.definers:
                w(line)
        if self.extras:
            w(f"bool register_all_{self.module}_manual(se::Object *global);")
        w("// NOLINTEND(readability-identifier-naming)")
        return w.text()


def manual_entry(w, manual, qualified, kind, raw=False):
    """The entry point of a hand-written function: a raw V8 callback is its own; a body
    `bool f(se::State &)` gets one that reports a failed call under the function's name."""
    if raw:
        manual.declare(qualified, RAW)
        return qualified
    manual.declare(qualified, BODY)
    # Named after the function; after its namespace too where two functions share a name.
    entry = f"jsm_{split_native(qualified)[1]}_{kind}"
    if w.entries.get(entry, qualified) != qualified:
        entry = f"jsm_{c_name(qualified)}_{kind}"
    if entry not in w.entries:
        w.entries[entry] = qualified
        w(f"static void {entry}(const v8::FunctionCallbackInfo<v8::Value> &info) {{")
        w(f"    ::se::{INVOKE[kind]}<{qualified}>(info, {c_string(split_native(qualified)[1])});")
        w("}")
    return entry


def manual_finalizer(w, manual, qualified):
    """The finalizer entry of a hand-written finalizer body."""
    manual.declare(qualified, BODY)
    entry = f"jsm_{split_native(qualified)[1]}_finalize"
    w(f"static void {entry}(se::Object *obj) {{")
    w(f"    if (obj) ::se::invokeNativeFinalizer(obj, {qualified}, {c_string(split_native(qualified)[1])});")
    w("}")
    return entry


def manual_constructor(w, manual, qualified, finalizer, class_var):
    """The constructor entry of a hand-written constructor body: it makes the native object itself."""
    manual.declare(qualified, BODY)
    entry = f"jsm_{split_native(qualified)[1]}_ctor"
    w(f"static void {entry}(const v8::FunctionCallbackInfo<v8::Value> &info) {{")
    w(f"    ::se::invokeNativeConstructor(info, {qualified}, {c_string(split_native(qualified)[1])}, {finalizer}, {class_var});")
    w("}")
    return entry


class Reg:
    """One definition a registrar makes: a property (getter, setter), a function, or a value
    (`space` is "proto" or "static"). `manual`: defined by hand-written code."""

    def __init__(self, space, kind, name, first=None, second=None, manual=False, in_place=False):
        self.space, self.kind, self.name = space, kind, name
        self.first, self.second, self.manual, self.in_place = first, second, manual, in_place


def placeholder(reg):
    """The member the module's registrar defines in a hand-written member's place until the
    manual registrar gives it its function there (a call before that is reported)."""
    pending = "ox::bindgen::handWrittenPending"
    return Reg(reg.space, reg.kind, reg.name, pending if reg.first else None, pending if reg.second else None)


def define_line(target, reg, installed):
    """The call defining `reg` on a class being registered (`cls->`) or, once installed, on its
    prototype or constructor object."""
    name = c_string(reg.name)
    entry = lambda e: e or "nullptr"
    if reg.kind == "value":
        return f"{target}->setProperty({name}, {reg.first}());"
    if reg.kind == "prop":
        define = "defineStaticProperty" if reg.space == "static" and not installed else "defineProperty"
        return f"{target}->{define}({name}, {entry(reg.first)}, {entry(reg.second)});"
    define = "defineStaticFunction" if reg.space == "static" and not installed else "defineFunction"
    return f"{target}->{define}({name}, {reg.first});"


def emit_defines_after_install(w, regs, indent):
    """Definitions on an installed class: on its prototype, then on its constructor."""
    proto = [r for r in regs if r.space == "proto"]
    static = [r for r in regs if r.space == "static"]
    for r in proto:
        w(f"{indent}{define_line('proto', r, True)}")
    if static:
        w(f"{indent}se::Value ctor;")
        w(f"{indent}if (ox::bindgen::constructorOf(proto, &ctor)) {{")
        for r in static:
            w(f"{indent}    {define_line('ctor.toObject()', r, True)}")
        w(f"{indent}}}")


def object_definer(module, obj):
    return f"jsb_{module}_define_{obj['name']}"


def emit_objects(w, manual, decl):
    """The definers of the plain objects' hand-written members (the hand-written code that makes or
    finds each object calls its definer): entries and definitions in declared order."""
    for obj in decl.get("object", []):
        # Functions first, then properties, as script has always seen them.
        regs = []
        for f in obj.get("fn", []):
            regs.append(Reg("proto", "fn", f["name"], manual_entry(w, manual, f["manual"], "fn", f.get("raw", False)), manual=True))
        for p in obj.get("prop", []):
            raw = p.get("raw", False)
            g = manual_entry(w, manual, p["manual_get"], "get", raw) if "manual_get" in p else None
            st = manual_entry(w, manual, p["manual_set"], "set", raw) if "manual_set" in p else None
            regs.append(Reg("proto", "prop", p["name"], g, st, manual=True))
        definer = object_definer(decl["module"], obj)
        manual.definers.append(f"bool {definer}(se::Object *target);")
        w(f"// {obj['script']}")
        w(f"bool {definer}(se::Object *target) {{")
        w("    if (!target) return false;")
        w("    bool ok = true;")
        for r in regs:
            w(f"    ok = {define_line('target', r, True).rstrip(';')} && ok;")
        w("    return ok;")
        w("}")
        w()


def emit_manual_registrar(manual, source_name, decl):
    """register_all_<module>_manual: the hand-written members of every class, after the module's
    registrar has made the classes, in their declared order; then the module's own hook."""
    w = Writer()
    w(f"// Generated by tools/bindgen from {source_name}; do not edit.")
    w(f'#include "jsb_{manual.module}_manual_auto.h"')
    w(f'#include "bindings/auto/jsb_{manual.module}_auto.h"')
    w()
    w('#include "bindings/auto/jsb_auto_runtime.h"')
    w()
    w("// NOLINTBEGIN(readability-identifier-naming)")
    w.lines.extend(manual.entries.lines)
    w()
    w(f"SE_STARTUP_CODE bool register_all_{manual.module}_manual(se::Object *global) {{")
    if not manual.hook:
        w("    (void)global;")
    w("    {")
    w("        se::Object::MemberRegistration registration; // lifts the seal for these definitions only")
    for native, regs in manual.classes:
        w(f"        if (se::Object *proto = __jsb_{c_name(native)}_proto) {{")
        emit_defines_after_install(w, regs, "            ")
        w("        }")
    w("    }")
    w("    se::ScriptEngine::getInstance()->clearException();")
    w(f"    return {manual.hook + '(global)' if manual.hook else 'true'};")
    w("}")
    w("// NOLINTEND(readability-identifier-naming)")
    return w.text()


def emit_class(w, cls, manual):
    native, script = cls["native"], cls["script"]
    stem = c_name(native)
    # Entries of hand-written members go where their registrar is: this file, or the manual
    # registrar's when the module's hand-written members live in a library above it.
    mw = manual.entries if manual.extras else w
    # The finalizer does nothing: the holder releases the native object.
    w(f"// {script}")
    w(f"static bool js_delete_{stem}(se::State & /*s*/) {{ return true; }}")
    w(f"SE_BIND_FINALIZE_FUNC(js_delete_{stem})")
    if cls.get("record"):
        cls.setdefault("holder", "shared")
        cls.setdefault("ctor_ignores_args", True)
        emit_alive(w, cls)
        if cls.get("literal", True):
            emit_literal(w, cls)
    ctor = emit_constructor(w, cls) if cls.get("holder") else None
    ctor_entry = f"SE_ENTRY({ctor})" if ctor else None
    finalizer = f"SE_ENTRY(js_delete_{stem})"
    if "manual_finalizer" in cls:
        finalizer = manual_finalizer(w, manual, cls["manual_finalizer"])
    if "manual_ctor" in cls:
        ctor_entry = manual_constructor(w, manual, cls["manual_ctor"], finalizer, f"__jsb_{stem}_class")
    props = emit_class_properties(w, cls, manual, mw)
    fns = emit_class_functions(w, cls, manual, mw)
    # A hand-written class keeps the order its script has always seen.
    regs = fns + props if cls.get("functions_first") else props + fns
    regs = place_manual_members(native, regs, manual)
    emit_class_registrar(w, cls, regs, ctor_entry, finalizer)


def reg_entry(bound):
    return f"SE_ENTRY({bound})" if bound else None


def emit_class_properties(w, cls, manual, mw):
    """Emits the class's field and property accessors; gives their registrations in script order."""
    fields = [(script_name(cls, f), *emit_field(w, cls, f)) for f in cls.get("fields", [])]
    # A property over a public field with no conversions of its own reads and writes it as a
    # record field does (optionals, records, lists); one declared to read as a copy is written in
    # place and read as a copy.
    plain = lambda p: cls.get("_fields_in_place") and "field" in p and p.get("returns") != "copy" and not (
        {"get", "set", "get_conv", "set_conv", "type", "read_only", "write_only"} & p.keys())

    def prop_regs(p):
        """The definitions of one declared property: generated accessors, hand-written ones, or a
        generated setter with a hand-written fast getter (which may fall back to the generated)."""
        space = "static" if p.get("static") else "proto"
        if "manual_value" in p:
            manual.declare(p["manual_value"], VALUE)
            return [Reg(space, "value", p["name"], p["manual_value"], manual=True)]
        if "manual_get" in p or "manual_set" in p:
            raw = p.get("raw", False)
            g = manual_entry(mw, manual, p["manual_get"], "get", raw) if "manual_get" in p else None
            s = manual_entry(mw, manual, p["manual_set"], "set", raw) if "manual_set" in p else None
            return [Reg(space, "prop", p["name"], g, s, manual=True, in_place=p.get("in_place", False))]
        getter, setter = emit_field(w, cls, p["field"], p["name"], p.get("integer"), p.get("refuses", [])) if plain(p) else emit_property(w, cls, p)
        generated = Reg(space, "prop", p["name"], reg_entry(getter), reg_entry(setter))
        if "fast_get" not in p:
            return [generated]
        manual.declare(p["fast_get"], RAW)
        for bound in (getter, setter):
            if bound:
                manual.fallback(bound)
        return [generated, Reg(space, "prop", p["name"], p["fast_get"], reg_entry(setter), manual=True)]

    own = [(p.get("before_fields", False), prop_regs(p)) for p in cls.get("prop", [])]
    return ([r for first, regs in own if first for r in regs] +
            [Reg("proto", "prop", name, reg_entry(g), reg_entry(s)) for name, g, s in fields] +
            [r for first, regs in own if not first for r in regs])


def emit_class_functions(w, cls, manual, mw):
    """Emits the class's functions (overloads of a name in one entry, fast paths beside them and a
    record's copy); gives their registrations in declaration order."""
    functions, order = {}, []
    for fn in cls.get("fn", []):
        key = (fn["name"], bool(fn.get("static")))
        if key not in functions:
            order.append(key)
            functions[key] = []
        functions[key].append(fn)
    fns = []
    for name, static in order:
        forms = functions[(name, static)]
        space = "static" if static else "proto"
        if "manual" in forms[0]:
            entry_fn = manual_entry(mw, manual, forms[0]["manual"], "fn", forms[0].get("raw", False))
            fns.append(Reg(space, "fn", name, entry_fn, manual=True, in_place=forms[0].get("in_place", False)))
            continue
        bound = emit_function(w, cls, forms)
        fns.append(Reg(space, "fn", name, reg_entry(bound)))
        fast = next((f["fast"] for f in forms if "fast" in f), None)
        if fast:
            manual.declare(fast, RAW)
            manual.fallback(bound)
            fns.append(Reg(space, "fn", name, fast, manual=True))
    if cls.get("record") and cls.get("copy", True):
        fns.insert(len(fns) if cls.get("copy_last") else 0, Reg("proto", "fn", "copy", reg_entry(emit_copy(w, cls))))
    return fns


def place_manual_members(native, regs, manual):
    """The registrations this file makes, hand-written members placed where their registrar is."""
    if manual.extras:
        # The module's registrar makes what is generated, and reserves the places of hand-written
        # members declared in place; the manual registrar then defines the hand-written members
        # (in the places reserved for them, or after the module's) and puts fast paths over
        # generated entries, keeping their places.
        later = [r for r in regs if r.manual]
        regs = [placeholder(r) if r.in_place else r for r in regs if not r.manual or r.in_place]
        if later:
            manual.classes.append((native, later))
        return regs
    # A fast path takes its generated member's place.
    replaced = {(r.space, r.name) for r in regs if r.manual and r.kind != "value"}
    return [r for r in regs if r.manual or (r.space, r.name) not in replaced]


def emit_class_registrar(w, cls, regs, ctor_entry, finalizer):
    native, script = cls["native"], cls["script"]
    stem = c_name(native)
    parent = cls.get("parent")
    parent_proto = f"__jsb_{c_name(parent)}_proto" if parent else "nullptr"
    path = cls.get("path")
    w(f"SE_STARTUP_CODE bool js_register_{stem}(se::Object *ns) {{")
    if path:
        names = ", ".join(c_string(p) for p in path)
        w(f"    auto *cls = se::Class::create({{{names}}}, ns, {parent_proto}, {ctor_entry or 'nullptr'});")
    else:
        w(f"    auto *cls = se::Class::create({c_string(script)}, ns, {parent_proto}, {ctor_entry or 'nullptr'});")
    w("    if (!cls) return true;")
    if cls.get("marked", True):
        w("    ox::bindgen::markBound(cls);")
    # Values are no template members: they are set on the constructor once it exists.
    values = [r for r in regs if r.kind == "value"]
    for r in regs:
        if r.kind != "value":
            w(f"    {define_line('cls', r, False)}")
    if cls.get("finalizer", True):
        w(f"    cls->defineFinalizeFunction({finalizer});")
    w("    cls->install();")
    if cls.get("registered", True):
        w(f"    JSBClassType::registerClass<{native}>(cls);")
        for alias in cls.get("aliases", []):
            w(f"    JSBClassType::registerClass<{alias}>(cls);")
    w(f"    __jsb_{stem}_proto = cls->getProto();")
    w(f"    __jsb_{stem}_class = cls;")
    if values:
        w(f"    se::Object *proto = __jsb_{stem}_proto;")
        emit_defines_after_install(w, values, "    ")
    w("    ox::bindgen::sealMembers(cls);")
    w("    se::ScriptEngine::getInstance()->clearException();")
    w("    return true;")
    w("}")
    w()


def kind_text(type_text):
    """An argument's script kind as the member table gives it: "kind" or "kind:Class.Path"."""
    kind, path = declcheck.script_kind(type_text)
    if kind is None:
        return "enum" if type_text else "any"
    return f"{kind}:{path}" if path else kind


def member_refusals(member, types):
    """What the member refuses beyond the shared rules: its own, then those of its argument types'
    own conversions, as [argument (from 1), value, reason, "mends" or "design"]."""
    out = []
    for r in member.get("refuses", []):
        why = "mends" if "mends" in r else "design"
        out += [[place, value, r[why], why] + ([r["when"]] if "when" in r else [])
                for place in declcheck.refused_places(r) for value in declcheck.refused_values(r)]
    for n, t in enumerate(types, 1):
        for value, reason, why in declcheck.type_refusals(t):
            out.append([n, value, reason, why])
    return out


def field_refusals(cls, field):
    """What a record's field refuses beyond the shared rules (`field_refuses`)."""
    return [r for r in cls.get("field_refuses", []) if r["field"] == field]


def typed_fields(decl):
    """Every field script sets through a generated setter (record fields, properties over a
    field without a conversion type) as (class path, script name, native class, field)."""
    out = []
    for cls in decl.get("class", []):
        path = declcheck.CLASSES.script_paths.get(cls["native"], cls["script"])
        out += [(path, script_name(cls, f), cls["native"], f) for f in cls.get("fields", [])]
        out += [(path, p["name"], cls["native"], p["field"]) for p in cls.get("prop", [])
                if "field" in p and "type" not in p and not declcheck.is_manual("prop", p) and not p.get("read_only")]
    return out


def member_entry(kind, name, types, member, **extra):
    entry = {"k": kind, "m": name, "a": [kind_text(t) for t in types]}
    refusals = member_refusals(member, types)
    if refusals:
        entry["refuses"] = refusals
    if member.get("outputs"):
        entry["outputs"] = member["outputs"]
    entry.update({k: v for k, v in extra.items() if v})
    return entry


def member_table(decl):
    """Every member of the module with what the declarations say of it: the kinds of its arguments
    (by form), its refusals, its outputs and what a getter returns. The tests over every module
    read it (jsb_<module>_members, a JSON array of one entry per class or plain object)."""
    table = []
    for cls in decl.get("class", []):
        path = declcheck.CLASSES.script_paths.get(cls["native"], cls["script"])
        members = []
        if cls.get("holder") or cls.get("record"):
            for form in cls.get("ctor", [{"args": []}]) if not cls.get("ctor_ignores_args", cls.get("record")) else []:
                members.append(member_entry("ctor", "constructor", form.get("args", []), form))
        for field in cls.get("fields", []):
            returns = "copy" if field in cls.get("copies", []) else "field"
            entry = {"k": "prop", "m": script_name(cls, field), "r": returns, "get": True, "set": True, "field": True}
            if field in cls.get("integers", {}):
                entry["i"] = cls["integers"][field]
            refusals = member_refusals({"refuses": [dict(r, arg=1) for r in field_refusals(cls, field)]}, [])
            if refusals:
                entry["refuses"] = refusals
            members.append(entry)
        for p in cls.get("prop", []):
            static = bool(p.get("static"))
            manual = declcheck.is_manual("prop", p)
            getter = "manual_get" in p if manual else ("get" in p or "field" in p) and not p.get("write_only")
            setter = "manual_set" in p if manual else ("set" in p or "field" in p) and not p.get("read_only")
            returns = p.get("returns") or ("field" if "field" in p and not {"get", "type", "get_conv"} & p.keys() else None)
            types = p.get("takes", []) if manual else ([p["type"]] if "type" in p else [])
            members.append(member_entry("static-prop" if static else "prop", p["name"], types, p, r=returns,
                                        get=getter, set=setter, manual=manual,
                                        field=bool("field" in p and "type" not in p),
                                        i=None if manual else p.get("integer") or type_kind(p.get("type")),
                                        st="stores" in p, dp="departs" in p))
        for f in cls.get("fn", []):
            manual = declcheck.is_manual("fn", f)
            types = f.get("takes", []) if manual else f.get("args", [])
            members.append(member_entry("static" if f.get("static") else "fn", f["name"], types, f,
                                        r=f.get("returns"), manual=manual, untyped=manual and "takes" not in f,
                                        i=None if manual or "ret_conv" in f else type_kind(f.get("ret"))))
        entry = {"c": path, "members": members}
        # The members its state rule governs (STATE_MEMBERS), hand-written ones included.
        governed = sorted({f["name"] for f in cls.get("fn", []) if not f.get("static") and f["name"] in STATE_MEMBERS})
        if governed and declcheck.CLASSES.state_rule(cls["native"]) is not None:
            entry["engineMade"] = governed
        if cls.get("record") or cls.get("value"):
            entry["value"] = True
        # Whether `new` from script makes an object holding a native one.
        if cls.get("holder") or cls.get("record") or "manual_ctor" in cls:
            entry["made"] = True
        table.append(entry)
    for obj in decl.get("object", []):
        members = [member_entry("fn", f["name"], f.get("takes", []), f, manual=True, untyped="takes" not in f)
                   for f in obj.get("fn", [])]
        members += [member_entry("prop", p["name"], p.get("takes", []), p, manual=True, get="manual_get" in p,
                                 set="manual_set" in p) for p in obj.get("prop", [])]
        table.append({"c": obj["script"], "object": obj["name"], "members": members})
    return json.dumps(table, separators=(",", ":"))


def storing_members(classes):
    """Every member whose declared hold keeps what it is given, in declaration order."""
    out = []
    for cls in classes:
        path = ".".join(cls.get("path") or [cls["script"]])
        if any(f.get("hold", "call") != "call" for f in cls.get("ctor", [])):
            out.append(f"{path}.constructor")
        for member in cls.get("prop", []) + cls.get("fn", []):
            if member.get("hold", "call") != "call" and not member.get("static"):
                out.append(f"{path}.{member['name']}")
    return list(dict.fromkeys(out))


def registrar_name(decl):
    return decl.get("registrar", f"register_all_{decl['module']}")


def generate(decl, source_name):
    """The module's header and sources, and its manual part: the header declaring the
    hand-written functions it names and, when they live in a library above it, the source of its
    manual registrar (else None)."""
    global CHECKED_RECEIVERS
    CHECKED_RECEIVERS = bool(decl.get("checked_receivers"))
    manual = Manual(decl)
    in_place = declcheck.names_hand_written(decl) and not manual.extras
    header = module_header(decl, source_name)
    sources = module_sources(decl, source_name, manual, in_place)
    emit_module_registrar(sources[0], decl, manual)
    registrar = emit_manual_registrar(manual, source_name, decl) if manual.extras else None
    manual_header = manual.header(source_name) if in_place or manual.extras else None
    return header.text(), [part.text() for part in sources], (manual_header, registrar)


def module_header(decl, source_name):
    """The module's header: its records' literal and liveness functions, its classes and tables."""
    module = decl["module"]
    classes = decl.get("class", [])
    header = Writer()

    header(f"// Generated by tools/bindgen from {source_name}; do not edit.")
    header("#pragma once")
    header()
    header('#include "bindings/auto/jsb_names_objects.h"')
    header('#include "script/jswrapper/v8/Class.h"')
    header('#include "script/jswrapper/v8/Object.h"')
    for inc in decl.get("header_includes", []):
        header(f'#include "{inc}"')
    header()
    records = [c for c in classes if c.get("record") and c.get("literal", True)]
    if records:
        header("// Object literal to record, one per record class (found by argument-dependent lookup).")
        header("namespace ox::bindgen { class Literal; }")
        for c in records:
            ns = split_native(c["native"])[0]
            header(f"namespace {ns} {{ {literal_declaration(c)} }}")
        header()
    all_records = [c for c in classes if c.get("record")]
    if all_records:
        header("// Whether every object a record names still exists (found by argument-dependent lookup).")
        for c in all_records:
            ns, name = split_native(c["native"])
            header(f"namespace {ns} {{ bool recordAlive(const {name} &r); }}")
        header()
        header("// Whether a record names objects, by its fields: members given it say what holds them.")
        for c in all_records:
            ns, name = split_native(c["native"])
            fields = list(c.get("fields", [])) + [p["field"] for p in c.get("prop", []) if "field" in p]
            checks = " || ".join(f"ox::bindgen::namesObjects<decltype({name}::{f})>()" for f in dict.fromkeys(fields)) or "false"
            header(f"namespace {ns} {{ constexpr bool namesObjectsOf(const {name} * /*record*/) {{ return {checks}; }} }}")
        header()
    header("// NOLINTBEGIN(readability-identifier-naming)")
    for c in classes:
        stem = c_name(c["native"])
        header(f"extern se::Class *__jsb_{stem}_class;")
        header(f"extern se::Object *__jsb_{stem}_proto;")
        header(f"bool js_register_{stem}(se::Object *ns);")
    header(f"bool {registrar_name(decl)}(se::Object *global);")
    header("// The members that keep what they are given (their hold is not \"call\"), as \"Class.member\"")
    header("// (\"Class.constructor\" for a constructor form), null-terminated: the hostile tests drop what")
    header("// each was given and use its receiver.")
    header(f"extern const char *const jsb_{module}_storing_members[];")
    header("// Every member with the kinds of its arguments, its refusals beyond the shared conversion rules,")
    header("// its outputs and what a getter returns (a view, a copy, a field), as a JSON array.")
    header(f"extern const char *const jsb_{module}_members;")
    header("// The script kind of each field a generated setter sets: class path, field, kind, ..., null.")
    header(f"extern const char *const jsb_{module}_field_kinds[];")
    header("// NOLINTEND(readability-identifier-naming)")
    return header


def module_sources(decl, source_name, manual, in_place):
    """The module's classes, written as its translation units."""
    module = decl["module"]
    classes = decl.get("class", [])
    natives = [c["native"] for c in classes]

    def preamble(w):
        w(f"// Generated by tools/bindgen from {source_name}; do not edit.")
        w(f'#include "jsb_{module}_auto.h"')
        if in_place:
            w(f'#include "jsb_{module}_manual_auto.h"')
        w()
        w('#include "bindings/auto/jsb_auto_runtime.h"')
        if any(c.get("record") for c in classes) or decl.get("fields_in_place") or typed_fields(decl):
            w('#include "bindings/auto/jsb_record_fields.h"')
        for inc in decl.get("includes", []):
            w(f'#include "{inc}"')
        w()
        w("// NOLINTBEGIN(readability-identifier-naming)")
        foreign = sorted({c["parent"] for c in classes if c.get("parent") and c["parent"] not in natives})
        for parent in foreign:
            w(f"extern se::Object *__jsb_{c_name(parent)}_proto; // registered by an earlier module")

    # A large module is written as `parts` translation units of consecutive classes, so that a
    # build compiles them side by side; the first holds the globals and the module registrar.
    parts = max(1, int(decl.get("parts", 1)))
    per_part = -(-len(classes) // parts) if classes else 1
    sources = []
    for c in classes:
        c["_fields_in_place"] = decl.get("fields_in_place", False)
    for n in range(parts):
        w = Writer()
        preamble(w)
        if n == 0:
            for c in classes:
                stem = c_name(c["native"])
                w(f"se::Class *__jsb_{stem}_class = nullptr;")
                w(f"se::Object *__jsb_{stem}_proto = nullptr;")
        w()
        for c in classes[n * per_part:(n + 1) * per_part]:
            emit_class(w, c, manual)
        if n > 0:
            w("// NOLINTEND(readability-identifier-naming)")
        sources.append(w)
    return sources


def emit_module_registrar(w, decl, manual):
    """The module's member tables, plain objects and registrar, into its first translation unit."""
    module = decl["module"]
    classes = decl.get("class", [])
    w("// The module's members as its declarations give them (tools/bindgen: member_table).")
    w(f"const char *const jsb_{module}_members = {c_string(member_table(decl))};")
    w("// The script kind of every field a generated setter sets (class path, field, kind; null-ended),")
    w("// from its native type: what the declarations cannot say.")
    w(f"const char *const jsb_{module}_field_kinds[] = {{")
    for path, script, native, field in typed_fields(decl):
        w(f"    {c_string(path)}, {c_string(script)}, ox::bindgen::fieldKind<decltype({native}::{field})>(),")
    w("    nullptr,")
    w("};")
    w()
    # In a module whose hand-written members live above it, so do the definers.
    emit_objects(manual.entries if manual.extras else w, manual, decl)
    w(f"const char *const jsb_{module}_storing_members[] = {{")
    for name in storing_members(classes):
        w(f"    {c_string(name)},")
    w("    nullptr,")
    w("};")
    w()
    w(f"SE_STARTUP_CODE bool {registrar_name(decl)}(se::Object *global) {{")
    if "namespace" in decl:
        w(f"    se::Object *ns = ox::bindgen::namespaceObject(global, {c_string(decl['namespace'])});")
        w("    if (!ns) return true;")
    elif classes:
        w("    se::Object *ns = global; // the classes are globals")
    else:
        w("    (void)global; // only plain objects' members, defined by their definers")
    for c in classes:
        w(f"    js_register_{c_name(c['native'])}(ns);")
    if decl.get("on_register"):
        w(f"    {decl['on_register']};")
    if "namespace" in decl:
        w("    ns->decRef();")
    w("    return true;")
    w("}")
    w("// NOLINTEND(readability-identifier-naming)")


def sibling_declarations(decl_path):
    """The other declarations of the folder, for what they say about the classes they declare."""
    out = []
    for other in sorted(decl_path.parent.glob("*.toml")):
        if other.resolve() == decl_path.resolve():
            continue
        try:
            out.append(tomllib.loads(other.read_text(encoding="utf-8")))
        except (OSError, UnicodeDecodeError, tomllib.TOMLDecodeError):
            pass  # its own run reports it
    return out


def output_names(decl, manual_part):
    """The files a run writes, for the build to name them before they exist."""
    module = decl["module"]
    if manual_part:
        return [f"jsb_{module}_manual_auto.h", f"jsb_{module}_manual_auto.cpp"]
    parts = decl.get("parts", 1) if isinstance(decl.get("parts", 1), int) else 1
    names = [f"jsb_{module}_auto.h", f"jsb_{module}_auto.cpp"] + [f"jsb_{module}_auto_{n}.cpp" for n in range(1, parts)]
    if declcheck.names_hand_written(decl) and "manual_library" not in decl:
        names.append(f"jsb_{module}_manual_auto.h")
    return names


def command_header(decl_path, header):
    """A command list's header, found beside the declaration or in a folder above it."""
    for folder in decl_path.resolve().parents:
        if (folder / header).is_file():
            return folder / header
    raise DeclError(f"command list header '{header}' is not in a folder above the declaration")


def command_inputs(decl, decl_path):
    """The headers of the command lists the declaration's classes name."""
    return [command_header(decl_path, c["commands"]["header"]) for c in decl.get("class", [])
            if isinstance(c, dict) and isinstance(c.get("commands"), dict) and isinstance(c["commands"].get("header"), str)]


def apply_commands(decl, decl_path):
    """The methods of each class naming a command list take their arguments from it (commands.py)."""
    for cls in decl.get("class", []):
        spec = cls.get("commands") if isinstance(cls, dict) else None
        if (not isinstance(spec, dict) or not isinstance(spec.get("header"), str) or not isinstance(spec.get("list"), str)
                or not isinstance(cls.get("native"), str)):
            continue  # the declaration check reports it
        text = command_header(decl_path, spec["header"]).read_text(encoding="utf-8")
        try:
            listed = commands.read(text, spec["list"])
            commands.apply(cls, listed, split_native(cls["native"])[0])
        except commands.CommandError as err:
            raise DeclError(f"{spec['header']}: {err}") from err


def main(argv):
    # --outputs: print the names of the files the run would write, one a line, and stop.
    outputs = len(argv) > 1 and argv[1] == "--outputs"
    if outputs:
        argv = argv[:1] + argv[2:]
    manual_part = len(argv) > 1 and argv[1] == "--manual"
    if manual_part:
        argv = argv[:1] + argv[2:]
    # --inputs: print the headers of the command lists the declaration reads, one a line.
    inputs = len(argv) > 1 and argv[1] == "--inputs"
    if inputs and len(argv) == 3:
        try:
            decl_path = pathlib.Path(argv[2])
            decl = tomllib.loads(decl_path.read_text(encoding="utf-8"))
            print("\n".join(str(p) for p in command_inputs(decl, decl_path)))
        except (OSError, UnicodeDecodeError, tomllib.TOMLDecodeError, DeclError) as err:
            print(f"bindgen: {argv[2]}: {err}", file=sys.stderr)  # the run itself reports it
        return 0
    if outputs and len(argv) == 2:
        try:
            decl = tomllib.loads(pathlib.Path(argv[1]).read_text(encoding="utf-8"))
            print("\n".join(output_names(decl, manual_part)))
        except (OSError, UnicodeDecodeError, tomllib.TOMLDecodeError, KeyError, TypeError, AttributeError) as err:
            # The run itself reports what is wrong with the declaration.
            print(f"bindgen: {argv[1]}: {err}", file=sys.stderr)
            print(f"jsb_{pathlib.Path(argv[1]).stem}_auto.cpp")
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    decl_path, out_dir = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    try:
        decl = tomllib.loads(decl_path.read_text(encoding="utf-8"))
        apply_commands(decl, decl_path)
        problems = declcheck.problems(decl, decl_path.stem, sibling_declarations(decl_path))
        for problem in problems:
            print(f"bindgen: {decl_path}: {problem}", file=sys.stderr)
        if problems:
            return 1
        header, sources, (manual_header, manual_registrar) = generate(decl, decl_path.name)
        if manual_part and manual_registrar is None:
            raise DeclError("--manual: the module declares no 'manual_library'")
        out_dir.mkdir(parents=True, exist_ok=True)
        module = decl["module"]
        if manual_part:
            # The manual library's part: the declarations and the manual registrar.
            files = [(f"jsb_{module}_manual_auto.h", manual_header), (f"jsb_{module}_manual_auto.cpp", manual_registrar)]
        else:
            files = [(f"jsb_{module}_auto.h", header), (f"jsb_{module}_auto.cpp", sources[0])]
            files += [(f"jsb_{module}_auto_{n}.cpp", text) for n, text in enumerate(sources[1:], 1)]
            if manual_registrar is None and manual_header:
                files.append((f"jsb_{module}_manual_auto.h", manual_header))
        for name, text in files:
            (out_dir / name).write_text(text, encoding="utf-8")
    except (OSError, UnicodeDecodeError, tomllib.TOMLDecodeError, DeclError) as err:
        print(f"bindgen: {decl_path}: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
