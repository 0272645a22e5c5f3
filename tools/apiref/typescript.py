"""The reference as a TypeScript declaration file, for editors: every class with its members,
under the global objects the script API puts them on."""


def declarations(declarations, handlers_module):
    by_space = {}
    for kind, where, parent, rows in declarations:
        space, _, name = where.rpartition(".")
        by_space.setdefault(space, []).append((kind, name, parent, rows))
    out = ["// The script API of mireth417-desktop, written from its binding declarations with the",
           "// reference (index.md). Members whose names start with _ are the engine's own.", ""]
    for space in sorted(by_space):
        indent = "    " if space else ""
        if space:
            out.append("declare namespace %s {" % space)
        for kind, name, parent, rows in by_space[space]:
            if not name or not name.replace("_", "a").isalnum():
                continue
            if kind == "object" and not space and name == "global":
                for r in rows:
                    ts = r["ts"].replace("static ", "").replace("readonly ", "")
                    out.append(("declare function " if "(" in ts.split(":")[0] else "declare let ") + ts)
                continue
            if kind == "object":
                out.append("%s%sconst %s: {" % (indent, "" if space else "declare ", name))
                for r in rows:
                    out.append("%s    %s" % (indent, r["ts"].replace("static ", "").replace("readonly ", "readonly ")))
                out.append("%s};" % indent)
                continue
            extends = " extends %s" % parent if parent else ""
            out.append("%s%sclass %s%s {" % (indent, "" if space else "declare ", name, extends))
            out.append("%s    constructor(...args: any[]);" % indent)
            for r in rows:
                out.append("%s    %s" % (indent, r["ts"]))
            out.append("%s}" % indent)
        if space:
            out.append("}")
        out.append("")
    out.append("declare namespace jsb {")
    out.append(handlers_module.typescript())
    out.append("}")
    return "\n".join(out) + "\n"
