"""The reference's pages as a small static HTML site: each Markdown page as HTML, and an index page
whose box searches every class, member and handler by name."""
import html
import json
import re

STYLE = """body { font: 15px/1.45 sans-serif; margin: 2em auto; max-width: 72em; padding: 0 1em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; } td, th { border: 1px solid #ccc; padding: 0.2em 0.5em;
vertical-align: top; text-align: left; } th { background: #f2f2f2; } code { background: #f5f5f5; padding: 0 0.2em; }
pre { background: #f5f5f5; padding: 0.6em; overflow-x: auto; } nav { margin-bottom: 1em; }
#search { width: 30em; font-size: 1.1em; padding: 0.3em; } #results li { margin: 0.15em 0; }"""


def inline(text):
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append("<code>%s</code>" % html.escape(part[1:-1]))
            continue
        if re.fullmatch(r'\s*<a id="[\w-]+"></a>\s*', part):
            out.append(part)
            continue
        keep = re.findall(r'<a id="[\w-]+"></a>', part)
        escaped = html.escape(re.sub(r'<a id="[\w-]+"></a>', "\0", part), quote=False)
        for anchor in keep:
            escaped = escaped.replace("\0", anchor, 1)
        out.append(escaped)
    text = "".join(out)

    def link(match):
        target = re.sub(r"\.md(#|$)", r".html\1", match.group(2))
        return '<a href="%s">%s</a>' % (html.escape(target), match.group(1))
    return re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)", link, text)


def convert(markdown, title):
    lines = markdown.split("\n")
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("#"):
            level = len(line) - len(line.lstrip("#"))
            out.append("<h%d>%s</h%d>" % (level, inline(line[level:].strip()), level))
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out.append("<table>")
            for k, row in enumerate(rows):
                if k == 1 and set(row) <= set("|-: "):
                    continue
                cells = [c.replace("\\|", "|") for c in re.split(r"(?<!\\)\|", row.strip())[1:-1]]
                tag = "th" if k == 0 else "td"
                out.append("<tr>" + "".join("<%s>%s</%s>" % (tag, inline(c.strip()), tag) for c in cells) + "</tr>")
            out.append("</table>")
            continue
        elif line.startswith("    "):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i][4:])
                i += 1
            out.append("<pre>%s</pre>" % html.escape("\n".join(block).rstrip()))
            continue
        elif line.startswith("- "):
            out.append("<ul>")
            while i < len(lines) and lines[i].startswith("- "):
                out.append("<li>%s</li>" % inline(lines[i][2:]))
                i += 1
            out.append("</ul>")
            continue
        elif line.strip().startswith("<a id="):
            out.append(line.strip())
        elif line.strip():
            para = []
            while i < len(lines) and lines[i].strip() and not lines[i].startswith(("#", "|", "- ", "    ")):
                para.append(lines[i])
                i += 1
            out.append("<p>%s</p>" % inline(" ".join(para)))
            continue
        i += 1
    body = "\n".join(out)
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title><style>%s</style></head>\n"
            "<body><nav><a href=\"index.html\">Search</a> · <a href=\"reference.html\">Modules</a> · "
            "<a href=\"enums.html\">Enumerations</a> · <a href=\"events.html\">Event handlers</a></nav>\n%s\n</body></html>\n"
            % (html.escape(title), STYLE, body))


SEARCH_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Script API reference: search</title><style>%s</style></head>
<body><nav><a href="reference.html">Modules</a> · <a href="enums.html">Enumerations</a> ·
<a href="events.html">Event handlers</a></nav>
<h1>Script API reference</h1>
<p><input id="search" type="search" placeholder="A class, member or handler: Node, setWorldPosition, onKeyDown" autofocus></p>
<ul id="results"></ul>
<script src="search-index.js"></script>
<script>
var box = document.getElementById('search'), list = document.getElementById('results');
function show() {
  var words = box.value.toLowerCase().split(/\\s+/).filter(Boolean);
  list.innerHTML = '';
  if (!words.length) return;
  var shown = 0;
  for (var i = 0; i < SEARCH_INDEX.length && shown < 200; ++i) {
    var e = SEARCH_INDEX[i], name = e[0].toLowerCase();
    if (!words.every(function (w) { return name.indexOf(w) >= 0; })) continue;
    var li = document.createElement('li'), a = document.createElement('a');
    a.href = e[2] + '.html#' + e[3];
    a.textContent = e[0];
    li.appendChild(a);
    li.appendChild(document.createTextNode(' (' + e[1] + ', ' + e[2] + ')'));
    list.appendChild(li);
    shown += 1;
  }
}
box.addEventListener('input', show);
if (location.hash) { box.value = decodeURIComponent(location.hash.slice(1)); show(); }
</script>
</body></html>
"""


def write(out_dir, search):
    site = out_dir / "html"
    site.mkdir(exist_ok=True)
    for page in sorted(out_dir.glob("*.md")):
        text = page.read_text()
        title = text.split("\n", 1)[0].lstrip("# ").replace("`", "").strip() or page.stem
        name = "reference" if page.stem == "index" else page.stem
        (site / (name + ".html")).write_text(convert(text.replace("](index.md", "](reference.md"), title))
    (site / "search-index.js").write_text("var SEARCH_INDEX = %s;\n" % json.dumps(sorted(set(search)), indent=0))
    (site / "index.html").write_text(SEARCH_PAGE % STYLE)
