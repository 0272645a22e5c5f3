#pragma once
// What culling found for a camera (render objects) and the per-phase lists a stage draws from
// them: one entry per sub-model pass, sorted by the queue's order, one draw per entry.

#include <cstdint>
#include <functional>
#include <vector>

#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox {
namespace gfx {
class CommandBuffer;
class Device;
class RenderPass;
class Shader;
} // namespace gfx
namespace scene {
class Camera;
} // namespace scene
namespace pipeline {

class RenderPipeline;

// A model and its view depth for one camera.
struct RenderObject {
    float depth{0.0F};
    const scene::Model *model{nullptr};
};
using RenderObjectList = std::vector<RenderObject>;

// A queue entry (not the device's render pass).
struct RenderPass {
    uint32_t priority{0};
    uint32_t hash{0};
    float depth{0.0F};
    uint32_t shaderID{0};
    uint32_t passIndex{0};
    scene::SubModel *subModel{nullptr};
};
using RenderPassList = std::vector<RenderPass>;

// Non-zero means the first entry sorts before the second.
using RenderPassSortFunc = std::function<int(const RenderPass &, const RenderPass &)>;

struct RenderQueueCreateInfo {
    bool isTransparent{false};
    uint32_t phases{0};
    RenderPassSortFunc sortFunc;
};

// Hash, then depth near to far, then shader. A NaN depth sorts after every number.
bool opaqueCompareFn(const RenderPass &a, const RenderPass &b);
// Priority, hash, then depth far to near, then shader. A NaN depth sorts after every number.
bool transparentCompareFn(const RenderPass &a, const RenderPass &b);

// Space a queue keeps between frames for sorting. Entries sorted by one of the two functions
// above become keys: their fields packed most significant first into words whose plain
// comparison answers as the function does, and their place before sorting.
//
// A scene that stands still gives the same keys frame after frame, and one that moves a little
// mostly keeps their order, so each kind of key keeps the last frame's keys by place and in
// sorted order: std::sort's order depends only on the comparisons it makes, so the same keys in
// the same places sort as they did; and keys that, in the last order, ascend with no two equal
// have no other sorted order. Only otherwise are they sorted anew.
struct RenderPassSortSpace {
    struct OpaqueKey {
        uint64_t high; // hash, depth
        uint32_t low;  // shader
        uint32_t index;
        bool operator==(const OpaqueKey &) const = default;
    };
    struct TransparentKey {
        uint64_t high; // priority, hash
        uint64_t low;  // depth, shader
        uint32_t index;
        bool operator==(const TransparentKey &) const = default;
    };
    template <typename Key>
    struct LastOrder {
        std::vector<Key> byPlace;  // the last sort's keys before sorting
        std::vector<Key> sorted;   // and after: each index is the place its entry came from
        std::vector<Key> incoming; // this sort's keys by place
    };
    RenderPassList entries;
    LastOrder<OpaqueKey> opaque;
    LastOrder<TransparentKey> transparent;
};

// Sorts by `order`. The two functions above go through packed keys and give exactly the order,
// ties included, that std::sort by the function gives; any other order sorts through a merge that
// stays in bounds whatever it answers.
void sortRenderPasses(RenderPassList &queue, const RenderPassSortFunc &order, RenderPassSortSpace &space);

// A pass one stage's walk found for a later stage of the same frame.
struct FoundPass {
    RenderObject object;
    scene::SubModel *subModel{nullptr};
    const scene::Pass *pass{nullptr};
    uint32_t passIndex{0};
};

// Whether the pass blends into its first target, which puts it in transparent queues. Inline: a
// stage's walk asks it of every pass.
inline bool isBlended(const scene::Pass &pass) {
    const auto &targets = pass.getBlendState()->targets;
    return !targets.empty() && targets[0].blend != 0;
}

// The sub-model's pass at that index, or null when there is none.
const scene::Pass *passAt(const scene::SubModel *subModel, uint32_t passIndex);
// One draw of a sub-model with a pass on its own: the cached pipeline state, the pass's set, the
// sub-model's set, its geometry. Nothing without a pass, shader, geometry or state. Runs of draws
// go through SubModelDrawRecorder, which binds only what changed.
void recordSubModelDraw(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass,
                        const scene::Pass *pass, gfx::Shader *shader, const scene::SubModel *subModel);

class RenderQueue final {
public:
    RenderQueue(RenderPipeline *pipeline, RenderQueueCreateInfo info, bool useOcclusionQuery = false);

    void clear() { _queue.clear(); }
    // False when the pass is refused: other transparency, no phase in common, or no such
    // sub-model or pass.
    bool insertRenderPass(const RenderObject &renderObj, uint32_t subModelIdx, uint32_t passIdx);
    // The two halves of insertRenderPass for a stage's walk, which has the sub-model and pass at
    // hand and offers each pass to several queues: whether a pass of that transparency
    // (isBlended) and phase is taken, and taking it.
    bool admits(bool transparent, uint32_t phase) const {
        return transparent == _passDesc.isTransparent && (phase & _passDesc.phases) != 0;
    }
    void add(const RenderObject &renderObj, scene::SubModel &subModel, uint32_t passIdx, const scene::Pass &pass);
    void sort();
    void recordCommandBuffer(gfx::Device *device, scene::Camera *camera, gfx::RenderPass *renderPass,
                             gfx::CommandBuffer *cmdBuff, uint32_t subpassIndex = 0);

    bool empty() const { return _queue.empty(); }
    const RenderPassList &getQueue() const { return _queue; }
    const RenderQueueCreateInfo &getCreateInfo() const { return _passDesc; }
    bool isOcclusionQueryEnabled() const { return _useOcclusionQuery; }

private:
    void addGrowing(const RenderPass &entry);

    RenderPipeline *_pipeline{nullptr};
    RenderPassList _queue;
    RenderQueueCreateInfo _passDesc;
    bool _useOcclusionQuery{false};
    RenderPassSortSpace _sortSpace;
};

// Inline: a stage's walk adds every pass it finds.
inline void RenderQueue::add(const RenderObject &renderObj, scene::SubModel &subModel, uint32_t passIdx,
                             const scene::Pass &pass) {
    const auto &shaders = subModel.getShaders();
    gfx::Shader *shader = passIdx < shaders.size() ? shaders[passIdx].get() : nullptr;
    const uint32_t priority = renderObj.model->priority;
    const uint32_t hash =
        passIdx | (subModel.getPriority() << 8U) | (static_cast<uint32_t>(pass.getPriority()) << 16U);
    const auto shaderID = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(shader));
    // The queue keeps its room from frame to frame, so growing is rare: out of line, where the
    // walk's loop does not carry it; otherwise the entry is written in place.
    if (_queue.size() == _queue.capacity()) [[unlikely]] {
        addGrowing({priority, hash, renderObj.depth, shaderID, passIdx, &subModel});
        return;
    }
    _queue.emplace_back(priority, hash, renderObj.depth, shaderID, passIdx, &subModel);
}

} // namespace pipeline
} // namespace ox
