"""The command list a class's methods are declared by (`commands` in a class of a declaration).

A header declares the commands as one macro list, `#define <LIST>(CMD)` followed by entries
`CMD(name, label, queueing, (kind, type, name[, ...]), ...)`. A method of the class declared
without `args` whose native name is a command takes the command's arguments: each in its type,
qualified with the class's namespace, and `hold = "ref"` when one of them names objects. A command
with list arguments (its script forms differ from the native call) is declared in full instead.
"""

import re

# Kinds of arguments a script form passes as they are; the others are lists the script forms of a
# command spell out themselves.
PLAIN_KINDS = {"VALUE", "OBJECT", "OWNED", "RECORD"}
# Kinds that name objects native code keeps past the call.
HELD_KINDS = {"OBJECT", "OWNED", "RECORD"}
BUILTIN_TYPES = {"bool", "int32_t", "uint32_t", "uint8_t", "uint64_t", "float", "double"}


class CommandError(Exception):
    pass


def _split_top(text):
    """Splits at the commas outside parentheses."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    last = text[start:].strip()
    if last:
        parts.append(last)
    return parts


def read(header_text, list_name):
    """{command name: [(kind, type), ...]} from the header's list macro."""
    start = re.search(r"#define\s+" + re.escape(list_name) + r"\(\s*(\w+)\s*\)", header_text)
    if not start:
        raise CommandError(f"no list '{list_name}'")
    entry = start.group(1)
    body = []
    for line in header_text[start.end():].split("\n"):
        stripped = line.rstrip()
        continued = stripped.endswith("\\")
        body.append(stripped.rstrip("\\"))
        if not continued:
            break
    text = re.sub(r"/\*.*?\*/", " ", " ".join(body))
    commands = {}
    pos = 0
    opener = re.compile(r"\b" + re.escape(entry) + r"\s*\(")
    while True:
        m = opener.search(text, pos)
        if not m:
            break
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        fields = _split_top(text[m.end():i - 1])
        if len(fields) < 3:
            raise CommandError(f"entry '{text[m.start():i]}' has no name, label and queueing")
        arguments = []
        for arg in fields[3:]:
            parts = _split_top(arg.strip()[1:-1])
            if len(parts) < 3:
                raise CommandError(f"command '{fields[0]}': argument '{arg}' has no kind, type and name")
            arguments.append((parts[0], parts[1]))
        commands[fields[0]] = arguments
        pos = i
    if not commands:
        raise CommandError(f"list '{list_name}' has no entries")
    return commands


def script_type(cpp_type, namespace):
    """`const Viewport &` -> `ox::gfx::Viewport`, `RenderPass *` -> `ox::gfx::RenderPass*`."""
    base = re.sub(r"^const\s+", "", cpp_type).rstrip("&").strip()
    pointer = base.endswith("*")
    name = base.rstrip("*").strip()
    if name not in BUILTIN_TYPES and "::" not in name:
        name = f"{namespace}::{name}"
    return name + ("*" if pointer else "")


def apply(cls, commands, namespace):
    """Fills in the arguments (and hold) of the class's methods that are commands declared
    without them; a command with list arguments must be declared in full."""
    for fn in cls.get("fn", []):
        if not isinstance(fn, dict) or "args" in fn or "manual" in fn or "call" in fn or fn.get("static"):
            continue
        name = fn.get("native", fn.get("name"))
        if name not in commands:
            continue
        arguments = commands[name]
        lists = [kind for kind, _ in arguments if kind not in PLAIN_KINDS]
        if lists:
            raise CommandError(f"class {cls.get('script')}: fn '{fn.get('name')}': command '{name}' takes lists "
                               f"({', '.join(lists)}): declare its script forms with 'args'")
        fn["args"] = [script_type(t, namespace) for _, t in arguments]
        if "hold" not in fn and any(kind in HELD_KINDS for kind, _ in arguments):
            fn["hold"] = "ref"
