"""The enumerations the declarations name, read from the engine's headers: each one's enumerators
and their values, as the script API passes them (numbers)."""
import pathlib
import re

ENUM = re.compile(r"\benum\s+(?:class|struct)?\s*(\w+)\s*(?::\s*[\w:]+\s*)?\{(.*?)\}\s*;", re.S)
FORMAT_ROW = re.compile(r"X\((\w+),")


def _value(text, known):
    """The value of an enumerator's initialiser: numbers, earlier enumerators and | & << >> + - ~."""
    expression = re.sub(r"//.*|/\*.*?\*/", "", text).strip()
    expression = re.sub(r"\b(?:static_cast<\w+>|uint32_t|int32_t|uint8_t)\b", "", expression)
    expression = re.sub(r"(\d)[uUlL]+\b", r"\1", expression)
    expression = re.sub(r"\b[A-Za-z_]\w*::", "", expression)

    def name(match):
        word = match.group(0)
        if word not in known:
            raise ValueError(word)
        return str(known[word])
    expression = re.sub(r"\b[A-Za-z_]\w*\b", name, expression)
    if not re.fullmatch(r"[\d\sxXa-fA-F|&<>+\-~()]*", expression):
        raise ValueError(expression)
    return int(eval(expression, {"__builtins__": {}}))  # only numbers and operators are left


def _enumerators(body):
    items, known, next_value = [], {}, 0
    body = re.sub(r"//[^\n]*|/\*.*?\*/", "", body, flags=re.S)
    for part in body.split(","):
        part = part.strip()
        if not part or part.startswith("#"):
            continue
        name, _, init = part.partition("=")
        name = name.strip()
        if not re.fullmatch(r"\w+", name):
            return None
        value = _value(init, known) if init.strip() else next_value
        known[name] = value
        items.append((name, value))
        next_value = value + 1
    return items


def read(src_dir):
    """{enum name: [(file text, [(enumerator, value)])]} of every header under src_dir."""
    found = {}
    for header in sorted(pathlib.Path(src_dir).rglob("*.h")):
        text = header.read_text(errors="replace")
        if "enum" not in text:
            continue
        if "#define OX_GFX_FORMAT_ROWS" in text:
            rows = text[text.index("#define OX_GFX_FORMAT_ROWS"):text.index("enum class Format :")]
            found.setdefault("Format", []).append((text, [(n, i) for i, n in enumerate(FORMAT_ROW.findall(rows))]))
        for match in ENUM.finditer(text):
            if match.group(1) == "Format" and "OX_GFX_FORMAT_ENUMERATOR" in match.group(2):
                continue
            try:
                items = _enumerators(match.group(2))
            except (ValueError, SyntaxError):
                items = None
            if items:
                found.setdefault(match.group(1), []).append((text, items))
    return found


def lookup(found, native):
    """The enumerators of a native enumeration type (ox::gfx::Format), or None."""
    parts = native.split("::")
    candidates = found.get(parts[-1], [])
    owners = [p for p in parts[:-1] if p != "ox"]
    for text, items in candidates:
        if all(re.search(r"\b(?:namespace|class|struct)\s+(?:[\w:]*::)?%s\b" % re.escape(o), text) for o in owners):
            return items
    return candidates[0][1] if len(candidates) == 1 else None


def read_all(src_dirs):
    found = {}
    for src in src_dirs:
        for name, entries in read(src).items():
            found.setdefault(name, []).extend(entries)
    return found
