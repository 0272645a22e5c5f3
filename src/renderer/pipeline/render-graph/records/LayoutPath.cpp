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

uint32_t findVertexByPath(uint32_t parentID, std::string_view name, const LayoutGraphData &g) {
    // A top-level name without relative segments is its own path after the root: asked for every
    // view of every pass, it is looked up without building a string.
    constexpr size_t SHORT_PATH = 128;
    if (parentID == NULL_VERTEX && name.size() < SHORT_PATH && name.find('.') == std::string_view::npos) {
        char buffer[SHORT_PATH];
        buffer[0] = '/';
        std::memcpy(buffer + 1, name.data(), name.size());
        const auto it = g.pathIndex.find(std::string_view(buffer, name.size() + 1));
        return it == g.pathIndex.end() ? NULL_VERTEX : it->second;
    }
    auto path = buildVertexPath(parentID, name, g);
    normalizeVertexPath(path);
    const auto it = g.pathIndex.find(path);
    return it == g.pathIndex.end() ? NULL_VERTEX : it->second;
}

} // namespace ox::render
