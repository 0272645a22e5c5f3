"""Native types of the declarations in a bundle writer's words: script class names linked to their
pages, enumerations linked to their value tables, lists as arrays; and the same as TypeScript."""
import re

from nativetypes import split_top

NUMBERS = {"float", "double", "int32_t", "uint32_t", "int64_t", "uint64_t", "int8_t", "uint8_t", "int16_t",
           "uint16_t", "size_t", "int", "unsigned", "long", "ssize_t", "index_t"}
WORDS = {"number": "number", "string": "string", "boolean": "boolean", "object": "object", "function": "Function",
         "any": "any", "bool": "boolean", "std::string": "string", "const char*": "string", "ccstd::string": "string",
         "undefined": "undefined", "String": "string", "spine::String": "string", "std::monostate": "undefined", "std::any": "any", "se::Value": "any", "se::Object*": "object"}
BYTES = ("ArrayBuffer | Int8Array | Uint8Array | Uint8ClampedArray | Int16Array | Uint16Array | Int32Array | "
         "Uint32Array | Float32Array | Float64Array | BigInt64Array | BigUint64Array")
WRAPPERS = re.compile(r"^(?:[\w:]+::)?(List|ListWithNulls|Ref|Copy|vector|Vector|optional|shared_ptr|IntrusivePtr|unique_ptr|"
                      r"Array|array|span|MemberOf|unordered_map|map|variant)<(.*)>$")


class Names:
    """natives: native class -> (script path, module); kinds: declared kinds; enums: native enum ->
    enumerators (see enums.lookup)."""

    def __init__(self, natives, kinds, enum_of):
        self.natives, self.kinds, self.enum_of = natives, kinds, enum_of
        self.enums_used = {}
        self.literals = set()  # native classes whose values script may give as object literals
        self.literals_used = set()

    def _plain(self, native):
        return native.replace("const ", "").replace("&", "").strip()

    def _split(self, native):
        plain = self._plain(native)
        match = WRAPPERS.match(plain)
        if not match:
            return None
        inner = match.group(2)
        parts = split_top(inner)
        if match.group(1) == "array":
            inner = parts[0]
        if match.group(1) in ("MemberOf", "unordered_map", "map"):
            inner = parts[-1]

        return match.group(1), inner.strip()

    def markdown(self, native, page=None):
        """Markdown for a native type; page: the module page it is written on (links are relative)."""
        return self._name(native, page, markdown=True)

    def typescript(self, native, taken=False):
        """taken: the type of a value script hands in, where a record or a math value may be an
        object literal with some of its fields (the others keep their defaults)."""
        return self._name(native, None, markdown=False, taken=taken)

    def _name(self, native, page, markdown, taken=False):
        if native is None or native == "void":
            return "void" if not markdown else ""
        if native.startswith("floats:"):
            return ("number[] (%s numbers)" % native.split(":")[1]) if markdown else "number[]"
        if native == "custom":
            return "any" if not markdown else "value"
        if script_shaped(native):
            if not markdown:
                return native
            for script, module in self.natives.values():
                if script == native:
                    return "[`%s`](%s#%s)" % (script, "" if module == page else module + ".md", anchor(script))
            return "`%s`" % native
        plain = self._plain(native)
        if native in self.kinds or plain in self.kinds:
            kind = self.kinds.get(native, self.kinds.get(plain))
            word = kind.split(":", 1)[0]
            return word if markdown else {"integer": "number", "number": "number"}.get(word, "any")
        if plain == "bytes":
            # The conversion takes an ArrayBuffer or the bytes a typed array views (not a DataView).
            return "ArrayBuffer or typed array" if markdown else BYTES
        if plain in WORDS:
            return WORDS[plain]
        if plain in NUMBERS:
            return ("integer" if plain not in ("float", "double") else "number") if markdown else "number"
        wrapped = self._split(plain)
        if wrapped and wrapped[0] == "variant":
            shown = list(dict.fromkeys(self._name(t, page, markdown, taken) for t in self._choices(wrapped[1])))
            return (" or ".join(shown)) if markdown else " | ".join(shown)
        if wrapped:
            kind, inner = wrapped
            element = self._name(inner, page, markdown, taken)
            if kind in ("unordered_map", "map"):
                return ("object of %s by key" % element) if markdown else "Record<string, %s>" % element
            if kind in ("List", "vector", "Vector", "Array", "array", "span"):
                return ("array of %s" % element) if markdown else "%s[]" % self._paren(element)
            if kind == "ListWithNulls":
                # A list of pointers names its elements nullable already.
                if markdown:
                    return "array of %s" % (element if element.endswith(" or null") else element + " or null")
                return "(%s)[]" % (element if element.endswith(" | null") else element + " | null")
            return element
        nullable = plain.endswith("*")
        base = plain.rstrip("*").strip()
        if base in self.natives:
            script, module = self.natives[base]
            if markdown:
                link = "[`%s`](%s#%s)" % (script, "" if module == page else module + ".md", anchor(script))
                return link + (" or null" if nullable else "")
            if taken and not nullable and base in self.literals:
                self.literals_used.add(base)
                return "%s | %s.Literal" % (script, script)
            return script + (" | null" if nullable else "")
        items = self.enum_of(base)
        if items:
            short = base.split("::")[-1]
            key = base[len("ox::"):] if base.startswith("ox::") else base
            self.enums_used[key] = items
            return ("[`%s`](enums.md#%s) (number)" % (short, anchor(key))) if markdown else "number"
        if markdown:
            return "`%s`%s" % (base.split("::")[-1], " or null" if nullable else "")
        return "any"

    def _choices(self, inner):
        """The types a variant may hold, those of a variant inside it included."""
        out = []
        for part in split_top(inner):
            nested = self._split(part)
            out += self._choices(nested[1]) if nested and nested[0] == "variant" else [part]
        return out

    @staticmethod
    def _paren(text):
        return "(%s)" % text if "|" in text else text


# Types a declaration may write in script's own words (what a hand-written member gives).
SCRIPT_WORDS = {"null", "ArrayBuffer", "ArrayBufferView", "Uint8Array", "Float32Array", "Int32Array", "Uint16Array",
                "Uint32Array", "Uint8ClampedArray", "Int8Array", "Int16Array", "Float64Array", "Function", "Promise", "Date", "Error",
                "Record"}


def script_shaped(text):
    """Whether a type is written as script sees it (`string | null`, `number[]`, `jsb.Node`)
    rather than as a native type the declarations name."""
    if "::" in text or "*" in text or "&" in text:
        return False
    if text in SCRIPT_WORDS or "|" in text or text.endswith("[]") or text.startswith(("{", "(")) or "=>" in text:
        return True
    return bool(re.fullmatch(r"[a-z]\w*(?:\.[A-Za-z_]\w*)+", text))


def anchor(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


# The fields the math conversions read from an object literal (a missing one keeps its default);
# matrices also take a Float32Array of all their elements.
MATRIX = lambda n: "{ %s } | Float32Array" % "; ".join("m%02d?: number" % i for i in range(n))
MATH_LITERALS = {
    "ox::Vec2": "{ x?: number; y?: number }",
    "ox::Vec3": "{ x?: number; y?: number; z?: number }",
    "ox::Vec4": "{ x?: number; y?: number; z?: number; w?: number }",
    "ox::Quaternion": "{ x?: number; y?: number; z?: number; w?: number }",
    "ox::Color": "{ r?: number; g?: number; b?: number; a?: number }",
    "ox::Mat3": MATRIX(9),
    "ox::Mat4": MATRIX(16),
}
