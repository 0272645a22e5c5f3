#include "renderer/pipeline/render-graph/records/LayoutPath.h"

#include <cstring>

namespace ox::render {

void normalizeVertexPath(PmrString &path) {
    for (auto pos = path.rfind("/./"); pos != PmrString::npos; pos = path.rfind("/./")) {
        path.replace(pos, 3, "/");
    }
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
        path.erase(path.size() - 2);
    }
    auto pos = path.find("/..");
    if (pos == 0) {
        path.clear();
        return;
    }
    for (; pos != PmrString::npos; pos = path.find("/..")) {
        if (pos == 0) { // climbed above the root
            path.clear();
            return;
        }
        const auto start = path.rfind('/', pos - 1);
        const auto from = start == PmrString::npos ? 0 : start;
        path.erase(from, pos + 3 - from);
    }
}

namespace {

constexpr size_t SHORT_PATH = 128;

// The path of name under parentID written at the end of buffer, when it is short and has no
// relative segment (so normalising leaves it as it is): the names below the root, each after a
// "/". Empty otherwise; the chain is bounded as buildVertexPath bounds it.
std::string_view shortPath(uint32_t parentID, std::string_view name, const LayoutGraphData &g,
                           char (&buffer)[SHORT_PATH]) {
    size_t begin = SHORT_PATH;
    const auto prepend = [&](std::string_view segment) {
        if (segment.find('.') != std::string_view::npos || segment.size() + 1 > begin) return false;
        begin -= segment.size();
        std::memcpy(buffer + begin, segment.data(), segment.size());
        buffer[--begin] = '/';
        return true;
    };
    if (!prepend(name)) return {};
    uint32_t depth = 0;
    for (uint32_t v = parentID; v != NULL_VERTEX && v < g.numVertices() && depth <= g.numVertices();
         v = parent(v, g), ++depth) {
        if (!prepend(g.names[v])) return {};
    }
    return {buffer + begin, SHORT_PATH - begin};
}

} // namespace

uint32_t findVertexByPath(uint32_t parentID, std::string_view name, const LayoutGraphData &g) {
    // Builders ask with every pass, queue and view they add: a plain path is looked up without
    // building a string.
    char buffer[SHORT_PATH];
    if (const std::string_view path = shortPath(parentID, name, g, buffer); !path.empty()) {
        const auto it = g.pathIndex.find(path);
        return it == g.pathIndex.end() ? NULL_VERTEX : it->second;
    }
    auto path = buildVertexPath(parentID, name, g);
    normalizeVertexPath(path);
    const auto it = g.pathIndex.find(path);
    return it == g.pathIndex.end() ? NULL_VERTEX : it->second;
}

} // namespace ox::render
