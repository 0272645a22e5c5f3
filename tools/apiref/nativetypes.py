"""The types of properties whose declaration names a native field or getter rather than a type,
looked up in the native class's header: `TYPE field...;` or `TYPE getter(...) const`."""
import pathlib
import re

TYPE = r"((?:const\s+)?[A-Za-z_][\w:]*(?:<[^;{}()]*>)?(?:\s*[*&]+\s*|\s+))"


class Headers:
    def __init__(self, src_dirs):
        self.files = {}
        for src in src_dirs:
            for header in pathlib.Path(src).rglob("*.h"):
                text = header.read_text(errors="replace")
                for match in re.finditer(r"\b(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*\s+)?(\w+)\b[^;{]*\{", text):
                    self.files.setdefault(match.group(1), []).append(text)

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
