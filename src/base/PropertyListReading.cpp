#include "base/PropertyListReading.h"

#include "base/Log.h"

namespace ox::plist::reading {

void Walk::cut(int kept) {
    if (_cuts++ != 0) return;
    std::string where;
    for (const Segment &s : _path) {
        where += where.empty() ? "" : "/";
        where += s.isIndex ? std::to_string(s.index) : std::string(s.key);
    }
    _firstCut = (where.empty() ? std::string("the root") : "\"" + where + "\"") + ", now " + std::to_string(kept);
}

void Walk::reportCuts(const char *form, size_t bytes) const {
    if (_cuts == 0) return;
    OX_LOGW("%s property list of %zu bytes: %zu integer(s) outside 32 bits kept their low 32 bits, the first at %s",
            form, bytes, _cuts, _firstCut.c_str());
}

void refuse(const char *form, size_t bytes, const std::string &why) {
    OX_LOGW("%s property list of %zu bytes refused: it %s", form, bytes, why.c_str());
}

} // namespace ox::plist::reading
