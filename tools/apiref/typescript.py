"""The reference as a TypeScript declaration file, for editors and for checking bundles with tsc:
every class with its members and constructors, under the global objects the script API puts them
on; the members of a plain object are members of the namespace of its name, so jsb's own
functions and its classes share one `jsb`."""

# The engine is not a browser: the file brings its own globals, so it names the ECMAScript library
# alone and a checker does not add the DOM's (whose TextEncoder or performance would clash).
PRELUDE = """// The script API of mireth417-desktop, written from its binding declarations with the
// reference (index.md). Members whose names start with _ are the engine's own.
/// <reference no-default-lib="true"/>
/// <reference lib="es2020" />
"""

# The console the script engine installs: info, warn and error print; log and debug are below the
# program's log threshold.
CONSOLE = """/** The script engine's console: info, warn and error print as "JS: ..." lines of their level; log and debug print nothing. */
declare const console: {
    /** Prints its arguments as a "JS: ..." line of the info level. */
    info(...data: any[]): void;
    /** Prints its arguments as a "JS: ..." line of the warning level. */
    warn(...data: any[]): void;
    /** Prints its arguments as a "JS: ..." line of the error level. */
    error(...data: any[]): void;
    /** Below the program's log threshold: prints nothing. */
    log(...data: any[]): void;
    /** Below the program's log threshold: prints nothing. */
    debug(...data: any[]): void;
};
"""


def is_identifier(name):
    return bool(name) and name.replace("_", "a").replace("$", "a").isalnum() and not name[0].isdigit()


def doc_comment(text, indent):
    if not text:
        return []
    return ["%s/** %s */" % (indent, text.replace("*/", "*\\/"))]


def namespace_member(row, indent):
    """A plain object's member as a member of its namespace: functions stay functions, properties
    become variables (constants when read only)."""
    ts = row["ts"]
    static = ts.startswith("static ")
    if static:
        ts = ts[len("static "):]
    if not is_identifier(row["name"]):
        return []
    out = doc_comment(row.get("doc"), indent)
    head = ts.split(":", 1)[0]
    if "(" in head:
        return out + ["%sfunction %s" % (indent, ts)]
    if ts.startswith("readonly "):
        return out + ["%sconst %s" % (indent, ts[len("readonly "):])]
    return out + ["%slet %s" % (indent, ts)]


def class_lines(decl, indent):
    extends = " extends %s" % decl["parent"] if decl.get("parent") else ""
    out = doc_comment(decl.get("doc"), indent)
    out.append("%sclass %s%s {" % (indent, decl["name"], extends))
    for ctor in decl.get("constructors") or ["constructor(...args: any[]);"]:
        out.append("%s    %s" % (indent, ctor))
    for row in decl["rows"]:
        out += doc_comment(row.get("doc"), indent + "    ")
        if row.get("narrows"):
            out.append("%s    // @ts-ignore: takes fewer forms than the method of the base class it replaces" % indent)
        out.append("%s    %s" % (indent, row["ts"]))
    out.append("%s}" % indent)
    return out


def declarations(decls, handlers_module):
    """decls: dicts of kind ("class" or "object"), where (the script path), parent (TypeScript),
    doc, constructors (TypeScript lines) and rows (the member rows)."""
    by_space = {}
    for decl in decls:
        where = decl["where"]
        if decl["kind"] == "object":
            space = "" if where == "global" else where
            by_space.setdefault(space, []).append(dict(decl, name=None))
            continue
        space, _, name = where.rpartition(".")
        if is_identifier(name):
            by_space.setdefault(space, []).append(dict(decl, name=name))
    out = [PRELUDE, CONSOLE]
    # A namespace merged with a class of its name comes after it: "jsb" sorts before "jsb.Mesh".
    for space in sorted(by_space):
        indent = "    " if space else ""
        if space:
            out.append("declare namespace %s {" % space)
        for decl in by_space[space]:
            if decl["kind"] == "object":
                for row in decl["rows"]:
                    lines = namespace_member(row, indent)
                    if lines and not space:
                        lines[-1] = "declare " + lines[-1]
                    out += lines
                continue
            lines = class_lines(decl, indent)
            if decl.get("literal"):
                # The literal's type beside the class, as Name.Literal.
                lines += ["%snamespace %s {" % (indent, decl["name"]),
                          "%s    type Literal = %s;" % (indent, decl["literal"]), "%s}" % indent]
            if not space:
                at = len(doc_comment(decl.get("doc"), indent))
                lines[at] = "declare " + lines[at]
                lines[-3] = "declare " + lines[-3] if decl.get("literal") else lines[-3]
            out += lines
        if space:
            out.append("}")
        out.append("")
    out.append("declare namespace jsb {")
    out.append(handlers_module.typescript())
    out.append("}")
    return "\n".join(out) + "\n"
