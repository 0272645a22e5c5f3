#include "SurfaceTable.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace ox::test::surface {
namespace {

const std::set<std::string> &memberKinds() {
    static const std::set<std::string> kinds{"prop", "get", "set", "fn", "value"};
    return kinds;
}
const std::set<std::string> &staticKinds() {
    static const std::set<std::string> kinds{"static", "static-prop", "static-get", "static-set", "static-value"};
    return kinds;
}

std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::string trimmed(const std::string &s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A line without its comment: "#" at the start or after a blank starts one.
std::string withoutComment(const std::string &line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    }
    return line;
}

// Kind as a finding names it.
std::string described(const std::string &kind) {
    static const std::map<std::string, std::string> names{
        {"prop", "a property"},
        {"get", "a read-only property"},
        {"set", "a write-only property"},
        {"fn", "a method"},
        {"value", "a data value"},
        {"static", "a static function"},
        {"static-prop", "a static property"},
        {"static-get", "a read-only static property"},
        {"static-set", "a write-only static property"},
        {"static-value", "a static value"},
    };
    const auto it = names.find(kind);
    return it == names.end() ? kind : it->second;
}

std::string joinedNames(const std::vector<std::string> &names) {
    std::string out;
    for (const auto &n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

// Compares one member list (prototype, constructor or namespace values) of what a registration
// added or replaced with a table's list. `wantOther` and `other` are the table's and the actual
// list of the opposite side (statics for members, members for statics), so a member on the wrong
// side is named once, as such.
void compareMembers(const std::string &owner, const std::vector<Member> &want, const std::vector<Change> &got,
                    const std::vector<Member> &wantOther, const std::vector<Change> &other, bool checkOrder,
                    std::vector<std::string> *out) {
    std::map<std::string, const Member *> wanted;
    for (const auto &m : want) wanted[m.name] = &m;
    std::map<std::string, const Change *> present;
    for (const auto &c : got) {
        if (c.op == "remove") {
            out->push_back(owner + "." + c.name + ": removed by this registration");
            continue;
        }
        present[c.name] = &c;
    }
    std::map<std::string, const Change *> elsewhere;
    for (const auto &c : other) {
        if (c.op != "remove") elsewhere[c.name] = &c;
    }
    for (const auto &m : want) {
        const auto it = present.find(m.name);
        if (it == present.end()) {
            const auto o = elsewhere.find(m.name);
            if (o != elsewhere.end()) {
                out->push_back(owner + "." + m.name + ": is " + described(o->second->kind) + ", the table has " +
                               described(m.kind));
            } else {
                out->push_back(owner + "." + m.name + ": missing (the table has " + described(m.kind) + ")");
            }
        } else if (it->second->kind != m.kind) {
            out->push_back(owner + "." + m.name + ": is " + described(it->second->kind) + ", the table has " +
                           described(m.kind));
        }
    }
    for (const auto &c : got) {
        if (c.op == "remove" || wanted.count(c.name)) continue;
        // The table has it on the other side only (static against instance): reported there. A
        // name on both sides (constants on the prototype and the constructor) is an extra here.
        const bool onOtherSide = !elsewhere.count(c.name) &&
                                 std::any_of(wantOther.begin(), wantOther.end(),
                                             [&](const Member &m) { return m.name == c.name; });
        if (onOtherSide) continue;
        out->push_back(owner + "." + c.name + ": " + described(c.kind) + " the table does not name");
    }
    if (!checkOrder) return;
    std::vector<std::string> actual;
    for (const auto &c : got) {
        if (c.op != "remove" && wanted.count(c.name)) actual.push_back(c.name);
    }
    std::vector<std::string> expected;
    for (const auto &m : want) {
        if (present.count(m.name)) expected.push_back(m.name);
    }
    if (actual != expected) {
        out->push_back(owner + ": members in the order " + joinedNames(actual) + "; the table has " +
                       joinedNames(expected));
    }
}

} // namespace

bool parseCtor(const std::string &spec, CtorForms *forms) {
    *forms = CtorForms{};
    if (spec == "none") {
        forms->none = true;
        return true;
    }
    if (spec == "any") {
        forms->any = true;
        return true;
    }
    for (const auto &part : split(spec, ',')) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 2) return false;
        forms->counts.push_back(std::stoi(part));
    }
    return !forms->counts.empty();
}

Table parseTable(const std::string &file, const std::string &text) {
    Table table;
    table.file = file;
    ClassTable *cls = nullptr;
    std::set<std::string> paths;
    int lineNo = 0;
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        const std::string where = file + ":" + std::to_string(lineNo) + ": ";
        std::string line = raw;
        std::string reason;
        const auto dash = line.find(" -- ");
        if (dash != std::string::npos) {
            reason = trimmed(line.substr(dash + 4));
            line = line.substr(0, dash);
        } else {
            line = withoutComment(line);
        }
        auto w = words(line);
        if (w.empty()) continue;
        bool extra = false;
        if (w[0] == "extra") {
            extra = true;
            w.erase(w.begin());
            if (reason.empty()) table.errors.push_back(where + "an extra needs its reason after \" -- \"");
            if (w.empty()) {
                table.errors.push_back(where + "extra what?");
                continue;
            }
        } else if (!reason.empty() && !(w.size() == 2 && w[0] == "values" && w[1] == "unchecked")) {
            table.errors.push_back(where + "\" -- \" gives the reason of an extra or of unchecked values only");
        }
        const std::string &key = w[0];
        if (key == "place") {
            if (w.size() != 2 || !table.place.empty()) table.errors.push_back(where + "one \"place NAME\" per table");
            else table.place = w[1];
        } else if (key == "classes") {
            if (w.size() != 2 || w[1] != "ordered") table.errors.push_back(where + "\"classes ordered\" expected");
            table.orderedClasses = true;
        } else if (key == "values") {
            if (w.size() != 2 || w[1] != "unchecked" || extra || reason.empty()) {
                table.errors.push_back(where + "\"values unchecked -- REASON\" expected");
                continue;
            }
            table.valuesUnchecked = true;
            table.valuesReason = reason;
        } else if (key == "class" || key == "extend") {
            ClassTable c;
            c.line = lineNo;
            c.extend = key == "extend";
            c.extra = extra;
            c.reason = reason;
            if (w.size() == 2) {
                c.path = w[1];
            } else if (w.size() == 4 && w[2] == ":" && !c.extend) {
                c.path = w[1];
                c.parent = w[3];
            } else {
                table.errors.push_back(where + "\"class PATH [: PARENT]\" or \"extend PATH\" expected");
                continue;
            }
            if (!paths.insert(c.path).second) table.errors.push_back(where + c.path + " is named twice");
            table.classes.push_back(c);
            cls = &table.classes.back();
        } else if (key == "namespace") {
            if (w.size() != 3 || !memberKinds().count(w[1]) || w[2].find('.') == std::string::npos) {
                table.errors.push_back(where + "\"namespace KIND NS.NAME\" expected");
                continue;
            }
            table.values.push_back(Member{w[1], w[2], extra, reason, lineNo});
        } else if (key == "new") {
            CtorForms forms;
            const bool stateless = w.size() == 3 && w[2] == "stateless";
            if (!cls || (w.size() != 2 && !stateless) || !parseCtor(w[1], &forms) || (stateless && forms.none)) {
                table.errors.push_back(where + "\"new none|any|COUNTS [stateless]\" inside a class expected");
                continue;
            }
            if (!cls->ctor.empty()) table.errors.push_back(where + "a second \"new\" for " + cls->path);
            cls->ctor = w[1];
            cls->stateless = stateless;
        } else if (key == "free-order" || key == "unmarked") {
            if (!cls || w.size() != 1) table.errors.push_back(where + key + " alone inside a class expected");
            else if (key == "free-order") cls->freeOrder = true;
            else cls->unmarked = true;
        } else if (memberKinds().count(key) || staticKinds().count(key)) {
            if (!cls || w.size() != 2) {
                table.errors.push_back(where + "\"KIND NAME\" inside a class expected");
                continue;
            }
            auto &list = staticKinds().count(key) ? cls->statics : cls->members;
            for (const auto &m : list) {
                if (m.name == w[1]) table.errors.push_back(where + cls->path + "." + w[1] + " is named twice");
            }
            list.push_back(Member{key, w[1], extra, reason, lineNo});
        } else {
            table.errors.push_back(where + "unknown line \"" + trimmed(raw) + "\"");
        }
    }
    if (table.place.empty()) table.errors.push_back(file + ": no \"place NAME\"");
    if (table.valuesUnchecked && !table.values.empty()) {
        table.errors.push_back(file + ": namespace values named although the values are unchecked");
    }
    for (const auto &c : table.classes) {
        if (!c.extend && c.ctor.empty()) {
            table.errors.push_back(file + ":" + std::to_string(c.line) + ": " + c.path + " has no \"new\" line");
        }
        if (c.extend && !c.ctor.empty()) {
            table.errors.push_back(file + ":" + std::to_string(c.line) + ": " + c.path +
                                   ": an extended class keeps its constructor");
        }
    }
    return table;
}

PlaceDiff parseDiff(const std::string &text) {
    PlaceDiff diff;
    std::map<std::string, size_t> index;
    auto classAt = [&](const std::string &path) -> ClassDiff & {
        const auto it = index.find(path);
        if (it != index.end()) return diff.classes[it->second];
        index[path] = diff.classes.size();
        ClassDiff fresh;
        fresh.path = path;
        diff.classes.push_back(std::move(fresh));
        return diff.classes.back();
    };
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto f = split(line, '\t');
        if (f.empty() || f[0].empty()) continue;
        if (f[0] == "C" && f.size() == 4) {
            auto &c = classAt(f[1]);
            c.fresh = true;
            c.parent = f[2];
            c.jsbFlag = f[3] == "1";
        } else if (f[0] == "X" && f.size() == 2) {
            classAt(f[1]);
        } else if ((f[0] == "M" || f[0] == "S") && f.size() == 5) {
            auto &c = classAt(f[1]);
            (f[0] == "M" ? c.members : c.statics).push_back(Change{f[2], f[3], f[4]});
        } else if (f[0] == "V" && f.size() == 4) {
            diff.values.push_back(Change{f[1], f[2], f[3]});
        } else if (f[0] == "R" && f.size() == 2) {
            diff.removedClasses.push_back(f[1]);
        }
    }
    return diff;
}

std::vector<std::string> compare(const Table &table, const PlaceDiff &diff) {
    std::vector<std::string> out = table.errors;
    std::map<std::string, const ClassDiff *> actual;
    for (const auto &c : diff.classes) actual[c.path] = &c;
    std::set<std::string> named;
    for (const auto &c : table.classes) {
        named.insert(c.path);
        const auto it = actual.find(c.path);
        if (it == actual.end()) {
            out.push_back(c.extend ? c.path + ": this registration does not change it"
                                   : c.path + ": missing (the table has this class)");
            continue;
        }
        const ClassDiff &d = *it->second;
        if (c.extend && d.fresh) out.push_back(c.path + ": new here; the table extends a class of an earlier one");
        if (!c.extend && !d.fresh) out.push_back(c.path + ": registered earlier; the table has it new here");
        if (d.fresh && !c.extend) {
            if (d.parent != c.parent) out.push_back(c.path + ": script parent " + d.parent + ", the table has " + c.parent);
            if (c.unmarked && d.jsbFlag) {
                out.push_back(c.path + ": carries \"__isJSB\"; the table has a hand-written class without it");
            } else if (!c.unmarked && !d.jsbFlag) {
                out.push_back(c.path + ": \"__isJSB\" is not a read-only, hidden, permanent true");
            }
        }
        compareMembers(c.path, c.members, d.members, c.statics, d.statics, !c.freeOrder, &out);
        compareMembers(c.path + " (static)", c.statics, d.statics, c.members, d.members, !c.freeOrder, &out);
    }
    for (const auto &d : diff.classes) {
        if (named.count(d.path)) continue;
        out.push_back(d.fresh ? d.path + ": a class the table does not name"
                              : d.path + ": changed by this registration; the table does not name it");
    }
    for (const auto &r : diff.removedClasses) out.push_back(r + ": removed by this registration");
    if (!table.valuesUnchecked) compareMembers("namespace", table.values, diff.values, {}, {}, false, &out);
    if (table.orderedClasses) {
        std::vector<std::string> want;
        for (const auto &c : table.classes) {
            if (!c.extend && actual.count(c.path) && actual[c.path]->fresh) want.push_back(c.path);
        }
        std::vector<std::string> got;
        for (const auto &d : diff.classes) {
            if (d.fresh && named.count(d.path)) got.push_back(d.path);
        }
        if (want != got) out.push_back("classes in the order " + joinedNames(got) + "; the table has " + joinedNames(want));
    }
    return out;
}

std::vector<std::string> compareFinal(const ClassTable &cls, const std::string &describedNow) {
    std::map<std::string, std::string> members;
    std::map<std::string, std::string> statics;
    std::istringstream in(describedNow);
    for (std::string line; std::getline(in, line);) {
        const auto f = split(line, '\t');
        if (f.size() != 3) continue;
        (f[0] == "M" ? members : statics)[f[1]] = f[2];
    }
    std::vector<std::string> out;
    auto check = [&](const std::vector<Member> &want, const std::map<std::string, std::string> &now,
                     const std::string &side) {
        for (const auto &m : want) {
            const auto it = now.find(m.name);
            if (it == now.end()) {
                out.push_back(cls.path + side + "." + m.name + ": gone once every module has registered");
            } else if (it->second != m.kind) {
                out.push_back(cls.path + side + "." + m.name + ": a later registration makes it " +
                              described(it->second) + "; the table has " + described(m.kind));
            }
        }
    };
    check(cls.members, members, "");
    check(cls.statics, statics, " (static)");
    return out;
}

} // namespace ox::test::surface
