#include "bindings/auto-render/jsb_builder_objects.h"

#include <algorithm>

#include "renderer/pipeline/render-graph/NativeSetter.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::rbind {

BuilderObjects &BuilderObjects::instance() {
    static BuilderObjects objects;
    return objects;
}

bool BuilderObjects::enter(const render::NativeRenderNode &node) {
    if (!node.renderGraph) return false;
    const uint64_t generation = node.setupGeneration;
    // Generations only grow on one graph: a smaller one is another graph at the same address.
    if (node.pipelineRuntime != _pipeline || node.renderGraph != _graph || generation < _generation) {
        releaseAll();
        _pipeline = node.pipelineRuntime;
        _graph = node.renderGraph;
    }
    if (generation != _generation) {
        // What the set-up before did not reach is not kept for the next.
        for (size_t v = _reach; v < _slots.size(); ++v) release(_slots[v]);
        _slots.resize(std::min<size_t>(_slots.size(), _reach));
        _generation = generation;
        _reach = 0;
    }
    return true;
}

se::Object *BuilderObjects::reusable(const se::Class *cls, const render::NativeRenderNode &node) {
    if (!enter(node)) return nullptr;
    const uint32_t v = node.nodeID;
    if (v >= _slots.size()) return nullptr;
    Slot &slot = _slots[v];
    // Handed out once a set-up: a second builder of the vertex gets an object of its own.
    if (!slot.object || slot.cls != cls || slot.generation == _generation || !slot.object->getPrivateObject()) {
        return nullptr;
    }
    slot.generation = _generation;
    _reach = std::max(_reach, v + 1);
    return slot.object;
}

void BuilderObjects::keep(const se::Class *cls, const render::NativeRenderNode &node, se::Object *obj) {
    if (!obj || !enter(node)) return;
    const uint32_t v = node.nodeID;
    if (v >= node.renderGraph->numVertices()) return;
    if (v >= _slots.size()) _slots.resize(v + 1);
    Slot &slot = _slots[v];
    if (slot.object && slot.generation == _generation && slot.object->getPrivateObject()) return;
    release(slot);
    obj->root();
    slot = {obj, cls, _generation};
    _reach = std::max(_reach, v + 1);
    if (!_hooked) {
        _hooked = true;
        // Rooted objects would outlive the engine's teardown of script objects.
        se::ScriptEngine::getInstance()->addBeforeCleanupHook([this] {
            releaseAll();
            _hooked = false;
        });
    }
}

void BuilderObjects::release(Slot &slot) {
    if (slot.object) slot.object->unroot();
    slot = {};
}

void BuilderObjects::releaseAll() {
    for (Slot &slot : _slots) release(slot);
    _slots.clear();
    _pipeline = nullptr;
    _graph = nullptr;
    _generation = 0;
    _reach = 0;
}

} // namespace ox::rbind
