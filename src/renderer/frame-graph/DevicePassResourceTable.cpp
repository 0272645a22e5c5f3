#include "renderer/frame-graph/DevicePassResourceTable.h"

#include "renderer/frame-graph/FrameGraph.h"

namespace ox::framegraph {

gfx::GFXObject *DevicePassResourceTable::get(const ResourceDictionary &from, Handle handle) noexcept {
    const auto it = from.find(handle);
    return it == from.end() ? nullptr : it->second;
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
        if (to.count(handle)) continue;
        gfx::GFXObject *object = graph.getResourceNode(handle).virtualResource->getDeviceObject();
        if (object) to.emplace(handle, object);
    }
}

} // namespace ox::framegraph
