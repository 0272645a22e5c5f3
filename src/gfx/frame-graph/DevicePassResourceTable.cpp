#include "gfx/frame-graph/DevicePassResourceTable.h"

#include "gfx/frame-graph/FrameGraph.h"

namespace ox::framegraph {

gfx::GFXObject *DevicePassResourceTable::get(const ResourceDictionary &from, Handle handle) noexcept {
    for (const auto &[key, object] : from) {
        if (key == handle) return object;
    }
    return nullptr;
}

void DevicePassResourceTable::extract(const FrameGraph &graph, const PassNode *passNode) {
    for (const PassNode *node = passNode; node; node = node->getNext()) {
        extract(graph, node->getReads(), _reads);
        extract(graph, node->getWrites(), _writes);
    }
}

void DevicePassResourceTable::extract(const FrameGraph &graph, const std::vector<Handle> &from,
                                      ResourceDictionary &to) {
    for (const Handle &handle : from) {
        if (get(to, handle)) continue;
        gfx::GFXObject *object = graph.getResourceNode(handle).virtualResource->getDeviceObject();
        if (object) to.emplace_back(handle, object);
    }
}

} // namespace ox::framegraph
