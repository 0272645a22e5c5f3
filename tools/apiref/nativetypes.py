"""The types of properties whose declaration names a native field or getter rather than a type,
looked up in the native class's header: `TYPE field...;` or `TYPE getter(...) const`."""
import pathlib
import re

TYPE = r"((?:const\s+)?[A-Za-z_][\w:]*(?:<[^;{}()]*>)?(?:\s*[*&]+\s*|\s+))"


class Headers:
    def __init__(self, src_dirs):
        self.files = {}
        self.definitions = {}  # class name -> [(header text, offset of its definition)]
        for src in src_dirs:
            for header in pathlib.Path(src).rglob("*.h"):
                text = header.read_text(errors="replace")
                for match in re.finditer(r"\b(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*\s+)?(\w+)\b[^;{]*\{", text):
                    self.files.setdefault(match.group(1), []).append(text)
                # Comments blanked, offsets kept: "class" in a comment starts no definition.
                for match in re.finditer(r"\b(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*\s+)?(\w+)\b[^;{]*\{", _blank_comments(text)):
                    self.definitions.setdefault(match.group(1), []).append((text, match.start()))

    def description(self, native):
        """The first sentence of the comment right above the native class's definition, when one
        definition of that namespace has one that reads as a sentence; else None."""
        parts = native.split("::")
        found = [(text, at) for text, at in self.definitions.get(parts[-1], []) if _inside(text, at, parts[:-1])]
        if len(found) != 1:
            return None
        return _first_sentence(_comment_above(*found[0]))

    def _texts(self, native):
        return self.files.get(native.split("::")[-1], [])

    def field(self, native, name):
        pattern = re.compile(r"(?:^|[;{}])\s*" + TYPE + re.escape(name) + r"\s*(?:\{[^;]*\}|=[^;]*|\[[^;]*\])?\s*;", re.M)
        # Fields listed through an X-macro: X(type, name).
        listed = re.compile(r"\bX\(\s*([A-Za-z_][\w:]*(?:<[^()]*>)?)\s*,\s*" + re.escape(name) + r"\s*\)")
        return self._find(native, pattern) or self._find(native, listed)

    def getter(self, native, expression):
        match = re.fullmatch(r"self->(\w+)\(\)", expression.strip())
        if not match:
            match = re.fullmatch(r"self->(\w+)", expression.strip())
            return self.field(native, match.group(1)) if match else None
        pattern = re.compile(r"^\s*(?:virtual\s+|static\s+|inline\s+|constexpr\s+)*" + TYPE +
                             re.escape(match.group(1)) + r"\s*\(\s*\)\s*(?:const)?", re.M)
        return self._find(native, pattern)

    def _find(self, native, pattern):
        for text in self._texts(native):
            found = pattern.search(text)
            if found:
                kind = found.group(1).strip()
                if kind in ("return", "else", "case", "delete", "new"):
                    continue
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