"""What the engine's headers say of the members the declarations name: the types of properties
whose declaration names a native field or getter rather than a type (`TYPE field...;`,
`TYPE getter(...) const`, or the runtimes' `SPINE_PROPERTY(TYPE, getter, setter, field)`), and
the parameter names of the methods generated members call."""
import pathlib
import re

TYPE = r"((?:const\s+)?[A-Za-z_][\w:]*(?:<[^;{}()]*>)?(?:\s*[*&]+\s*|\s+))"
NOT_TYPES = ("return", "else", "case", "delete", "new", "throw", "co_return")
# The getter's view and part wrappers name the type they give last: Wrapper<Owner, T>{...}.
WRAPPED = re.compile(r"^[\w:]+<(.*)>\s*\{.*\}$", re.S)
CAST = re.compile(r"^(?:const_cast|dynamic_cast|static_cast|reinterpret_cast)<(.*?)>\s*\(.*\)$", re.S)
SMART = re.compile(r"^(?:const\s+)?(?:[\w:]+::)?(?:IntrusivePtr|shared_ptr|unique_ptr|RefPtr|SharedPtr)<(.*)>$")


def matching(text, start, open_ch, close_ch):
    """The index just past the bracket that closes the one at start, or len(text)."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_ch:
            depth += 1
        elif text[i] == close_ch:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def arrow(text, i):
    """Whether the > at i ends `->` or `=>` rather than closing an angle bracket."""
    return i > 0 and text[i - 1] in "-="


def split_top(text, sep=","):
    """The parts of text between top-level separators (outside brackets and angle brackets)."""
    parts, depth, current = [], 0, ""
    for i, ch in enumerate(text):
        depth += ch in "([{<"
        depth -= ch in ")]}" or (ch == ">" and not arrow(text, i))
        if ch == sep and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    parts.append(current)
    return [p.strip() for p in parts]


def strip_comments(text):
    """The text without comments; a parameter named only in a comment (`bool /*recursive*/`)
    keeps its name."""
    text = re.sub(r"/\*\s*(\w+)\s*\*/", r" \1 ", text)
    return re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)


def macros(text):
    """The function-like macros a header defines: name -> (parameters, body)."""
    defines = {}
    for match in re.finditer(r"^[ \t]*#define[ \t]+(\w+)\(([^()]*)\)[ \t]*((?:[^\n]*\\\n)*[^\n]*)", text, re.M):
        params = [p.strip() for p in match.group(2).split(",") if p.strip()]
        if params:
            defines[match.group(1)] = (params, match.group(3).replace("\\\n", " "))
    return defines


def expand_macros(text, defines):
    """Expands function-like macros where a line starts with one, as the declarations they write
    (`SPINE_PROPERTY(float, getX, setX, _x)`), and the X-macro lists (`#define LIST(X) X(a, b)
    ...` used as `LIST(ENTRY)`), a few levels deep."""
    if not defines:
        return text
    use = re.compile(r"^([ \t]*)(%s)\s*\(" % "|".join(map(re.escape, defines)), re.M)

    def substitute(params, body, values):
        return re.sub(r"\s*##\s*|\b\w+\b", lambda w: "" if "##" in w.group(0) else
                      values[params.index(w.group(0))] if w.group(0) in params else w.group(0), body)

    for _ in range(3):
        out, at, changed = [], 0, False
        for match in use.finditer(text):
            if match.start() < at:
                continue
            end = matching(text, match.end() - 1, "(", ")")
            params, body = defines[match.group(2)]
            values = split_top(text[match.end():end - 1])
            if len(values) != len(params):
                continue
            # An expanded list puts its entries on lines of their own, so they expand in turn.
            expanded = substitute(params, body, values)
            expanded = re.sub(r"\)\s+(?=\w+\()", ")\n", expanded)
            out += [text[at:match.start()], match.group(1), expanded, "\n"]
            at, changed = end, True
        if not changed:
            break
        text = "".join(out) + text[at:]
    return text


def same_kind(param, native):
    """Whether a declared parameter takes the kind of value a declaration's argument type names."""
    words = re.findall(r"[A-Za-z_]\w*", native.replace("ox::bindgen::List", "vector"))
    return bool(words) and re.search(r"\b%s\b" % re.escape(words[-1]), param) is not None


def parameter_name(param):
    """The name of one parameter of a declaration (`const Vec3 &pos = {}` gives pos), or None."""
    param = param.split("=", 1)[0].strip()
    param = re.sub(r"\[[^\]]*\]$", "", param).strip()
    match = re.search(r"[\s*&>](\w+)$", param)
    if not match or match.group(1) in ("const", "int", "float", "double", "bool", "char", "long", "unsigned", "short"):
        return None
    return match.group(1)


class Headers:
    def __init__(self, src_dirs):
        self.files = {}  # class name -> [(its body, its whole header)]
        self.all_texts = []
        self.aliases = {}  # `using Name = Other;`
        self.type_aliases = {}  # `using Name = Template<...>;`
        self.free = {}  # (free function, argument count) -> its parameter names
        self.bases = {}  # class name -> the names of the classes it derives from
        texts = [strip_comments(header.read_text(errors="replace"))
                 for src in src_dirs for header in sorted(pathlib.Path(src).rglob("*.h"))]
        shared = {}
        for text in texts:
            shared.update(macros(text))
        for text in texts:
            text = expand_macros(text, {**shared, **macros(text)})
            self.all_texts.append(text)
            for alias in re.finditer(r"\busing\s+(\w+)\s*=\s*(?:typename\s+)?([\w:]+)\s*;", text):
                self.aliases.setdefault(alias.group(1), alias.group(2))
            # Aliases of templates (`using MacroRecord = std::unordered_map<std::string, MacroValue>;`),
            # which types the headers give are written out with.
            for alias in re.finditer(r"\busing\s+(\w+)\s*=\s*(?:typename\s+)?([\w:]+\s*<[^;{}()]*>)\s*;", text):
                self.type_aliases.setdefault(alias.group(1), re.sub(r"\s+", " ", alias.group(2)))
            for match in re.finditer(r"\b(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*\s+)?(?!final\b)(\w+)\b([^;{()]*)\{", text):
                body = text[match.end() - 1:matching(text, match.end() - 1, "{", "}")]
                self.files.setdefault(match.group(1), []).append((body, text))
                heads = match.group(2).split(":", 1)[1] if ":" in match.group(2).replace("::", "") else ""
                for base in split_top(heads) if heads.strip() else []:
                    name = re.sub(r"<.*", "", re.sub(r"\b(?:public|protected|private|virtual)\b", "", base)).strip()
                    if name:
                        self.bases.setdefault(match.group(1), []).append(name.split("::")[-1])
        # The raw headers, comments blanked with their offsets kept ("class" in a comment starts no
        # definition): where each class is defined, for the comment above it.
        self.definitions = {}  # class name -> [(header text, offset of its definition)]
        for src in src_dirs:
            for header in sorted(pathlib.Path(src).rglob("*.h")):
                raw = header.read_text(errors="replace")
                for match in re.finditer(r"\b(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*\s+)?(?!final\b)(\w+)\b[^;{]*\{", _blank_comments(raw)):
                    self.definitions.setdefault(match.group(1), []).append((raw, match.start()))

    def description(self, native):
        """The first sentence of the comment right above the native class's definition, when one
        definition of that namespace has one that reads as a sentence; else None."""
        parts = native.split("::")
        found = [(text, at) for text, at in self.definitions.get(parts[-1], []) if _inside(text, at, parts[:-1])]
        if len(found) != 1:
            return None
        return _first_sentence(_comment_above(*found[0]))

    def _texts(self, native):
        """The class's own bodies first, then the headers they are in."""
        name = native.split("::")[-1]
        seen = {name}
        while name not in self.files and name in self.aliases:
            name = self.aliases[name].split("::")[-1]
            if name in seen:
                break
            seen.add(name)
        found = self.files.get(name, [])
        # Then the bodies of the classes it derives from, nearest first.
        inherited, queue = [], list(self.bases.get(name, []))
        while queue:
            base = queue.pop(0)
            if base in seen:
                continue
            seen.add(base)
            inherited += [body for body, _ in self.files.get(base, [])]
            queue += self.bases.get(base, [])
        return [body for body, _ in found] + inherited + [text for _, text in found]

    def field(self, native, name):
        pattern = re.compile(r"(?:^|[;{}])\s*" + TYPE + re.escape(name) + r"\s*(?:\{[^;]*\}|=[^;]*)?\s*;", re.M)
        array = re.compile(r"(?:^|[;{}])\s*" + TYPE + re.escape(name) + r"\s*\[\s*(\w+)\s*\]\s*(?:\{[^;]*\}|=[^;]*)?\s*;", re.M)
        found = self._find(native, array, whole=True)
        if found:
            return "std::array<%s, %s>" % (found.group(1).strip(), found.group(2))
        # Fields listed through an X-macro: X(type, name).
        listed = re.compile(r"\bX\(\s*([A-Za-z_][\w:]*(?:<[^()]*>)?)\s*,\s*" + re.escape(name) + r"\s*\)")
        return self._find(native, pattern) or self._find(native, listed) or self._property(native, field=name)

    def _property(self, native, field=None, getter=None):
        """The type of a field or getter made by SPINE_PROPERTY(type, getter, setter, field)."""
        for text in self._texts(native):
            for match in re.finditer(r"\bSPINE_PROPERTY\(([^()]*(?:\([^()]*\))?[^()]*)\)", text):
                parts = split_top(match.group(1))
                if len(parts) == 4 and (parts[3] == field or parts[1] == getter):
                    return parts[0]
        return None

    def getter(self, native, expression):
        """The type a getter expression over `self` reads, or None when the headers do not say."""
        expression = expression.strip()
        if expression == "nullptr":
            return "undefined"
        parts = split_top(expression)
        if len(parts) > 1:
            # The arguments a conversion is handed: what it reads comes last.
            return self.getter(native, parts[-1])
        wrapped = WRAPPED.match(expression)
        if wrapped:
            args = split_top(wrapped.group(1))
            return args[-1] if len(args) >= 2 else None
        braced = re.fullmatch(r"[\w:]+\s*\{(.*)\}", expression, re.S)
        if braced:
            args = split_top(braced.group(1))
            return self.getter(native, args[-1]) if len(args) >= 2 else None
        call = re.fullmatch(r"(?:\w+::)*?(?:(\w+)::)?(\w+)\s*\((.*)\)", expression, re.S)
        if call and call.group(1):
            return self.function(call.group(2), call.group(1))
        cast = CAST.match(expression)
        if cast:
            return cast.group(1).strip()
        if expression.startswith("&"):
            inner = expression[1:].strip()
            found = self.getter(native, inner)
            if found and re.fullmatch(r"self->\w+", inner):
                return found.strip() + " &"  # a member's address: never null
            # The address of what a reference names: never null.
            return found.strip() if found and found.strip().endswith("&") else None
        match = re.fullmatch(r"self->(\w+)\.get\(\)", expression)
        if match:
            found = self.field(native, match.group(1))
            smart = SMART.match(found.strip()) if found else None
            return smart.group(1).strip() + "*" if smart else None
        match = re.fullmatch(r"self->(\w+)\(\)", expression)
        if not match:
            match = re.fullmatch(r"self->(\w+)", expression)
            return self.field(native, match.group(1)) if match else None
        pattern = re.compile(r"^\s*(?:virtual\s+|static\s+|inline\s+|constexpr\s+)*" + TYPE +
                             re.escape(match.group(1)) + r"\s*\(\s*\)\s*(?:const)?", re.M)
        return self._find(native, pattern) or self._property(native, getter=match.group(1))

    def parameters(self, native, method, count, types=None):
        """The parameter names of the class's declaration of method taking count arguments (one
        with defaults past them counts too), or None when no declaration names them all. types:
        the native types of the arguments, which pick among declarations of the same count."""
        return self._parameters(self._texts(native), method, count, types)

    def constructor_parameters(self, native, count, types=None):
        """The same for the class's constructors, declared in its own body."""
        name = native.split("::")[-1]
        bodies = [body for body, _ in self.files.get(name, [])]
        return self._parameters(bodies, name, count, types, constructor=True)

    def function_parameters(self, function, count):
        """The same for a free function, looked up in every header."""
        key = (function, count)
        if key not in self.free:
            self.free[key] = self._parameters(self.all_texts, function, count)
        return self.free[key]

    def _parameters(self, texts, method, count, types=None, constructor=False):
        call = re.compile(r"(?<![\w.>:~])(?:[\w:]*::)?" + re.escape(method) + r"\s*\(")
        # A declaration follows its result type; a constructor's follows the end of what came
        # before it (or explicit).
        declared = (r"(?:[;{}:]|\b(?:explicit|inline|constexpr))\s*$" if constructor else r"[\w*&>]\s*$")
        best, best_score = None, -1
        for text in texts:
            if method not in text:
                continue
            for match in call.finditer(text):
                before = text[max(0, match.start() - 80):match.start()]
                if not re.search(declared, before) or re.search(r"\b(?:return|new)\s*$", before):
                    continue  # a call, not a declaration
                end = matching(text, match.end() - 1, "(", ")")
                inside = text[match.end():end - 1].strip()
                params = [] if not inside or inside == "void" else split_top(inside)
                total = len(params)
                required = len([p for p in params if "=" not in p])
                if not required <= count <= total:
                    continue
                names = [parameter_name(p) for p in params[:count]]
                if not all(names):
                    continue
                score = (total == count) + 2 * sum(1 for p, t in zip(params, types or []) if same_kind(p, t))
                if score > best_score:
                    best, best_score = names, score
        return best

    def _find(self, native, pattern, whole=False):
        for text in self._texts(native):
            for found in pattern.finditer(text):
                kind = found.group(1).strip()
                if kind in NOT_TYPES:
                    continue
                return found if whole else kind
        return None

    def function(self, name, space):
        """The result type of a free function's declaration in a header of its namespace, or None."""
        pattern = re.compile(r"(?:^|[;{}])\s*(?:inline\s+|static\s+|constexpr\s+)*" + TYPE + re.escape(name) + r"\s*\(", re.M)
        inside = re.compile(r"\bnamespace\s+(?:[\w:]*::)?%s\b" % re.escape(space))
        for text in self.all_texts:
            if name in text and inside.search(text):
                for found in pattern.finditer(text):
                    kind = found.group(1).strip()
                    # A template's result names its parameters, which the call does not say.
                    if kind not in NOT_TYPES and not re.search(r"\b[A-Z]\b", kind):
                        return kind
        return None


def _blank_comments(text):
    return re.sub(r"//[^\n]*|/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)


def _inside(text, at, owners):
    """Whether the definition at offset `at` lies in the namespaces `owners` (outermost first),
    classes it is nested in allowed after them."""
    stack = []
    code = re.sub(r"\"(?:\\.|[^\"\\])*\"", lambda m: " " * len(m.group(0)), _blank_comments(text[:at]))
    for match in re.finditer(r"\bnamespace\s+([\w:]+)\s*\{|\bnamespace\s*\{|\{|\}", code):
        token = match.group(0)
        if token == "}":
            if stack:
                stack.pop()
        elif token == "{":
            stack.append(None)
        else:
            stack.append(match.group(1) or "")
    spaces = [p for name in stack if name for p in name.split("::")]
    return owners[:len(spaces)] == spaces and all(o[:1].isupper() for o in owners[len(spaces):])


def _comment_above(text, at):
    lines = text[:at].split("\n")
    lines.pop()  # the definition's own line, up to the class keyword
    while lines and re.match(r"\s*(template\s*<|\[\[)", lines[-1]):
        lines.pop()
    comment = []
    while lines and lines[-1].strip().startswith("//"):
        comment.insert(0, lines.pop().strip().lstrip("/").strip())
    if not comment and lines and lines[-1].strip().endswith("*/"):
        block = []
        while lines:
            line = lines.pop()
            block.insert(0, line)
            if "/*" in line:
                break
        comment = [re.sub(r"^\s*(/\*+|\*+/?)?\s?", "", l).replace("*/", "").strip() for l in block]
    return " ".join(c for c in comment if c)


def _first_sentence(comment):
    if not comment or re.search(r"NOLINT|TODO|FIXME|clang-format|Copyright|^[-=*#]", comment):
        return None
    sentence = re.split(r"(?<=[.!?])\s+(?=[A-Z`(])", comment)[0].strip()
    if not re.search(r"[A-Za-z]{3}", sentence) or len(sentence) < 12:
        return None
    return sentence if sentence.endswith((".", "!", "?")) else sentence + "."