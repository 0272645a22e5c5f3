#include "renderer/pipeline/render-graph/execution/QueueFillRecord.h"

#include <cstring>

#include "core/geometry/AABB.h"
#include "renderer/pipeline/render-graph/execution/SceneCulling.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::render {

namespace {

// Null has none: revisions start at 1.
template <typename T>
uint64_t revisionOf(const T *object) {
    return object ? object->getRevision() : 0;
}

// By their bits: a NaN depth that stays NaN is the same depth, -0 after 0 is not (either way
// sorting again from the kept additions gives the right order).
bool sameDepth(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Worked out for every kept model every frame: inline there.
[[gnu::always_inline]] inline float viewDepth(const scene::Model &model, const scene::Camera *camera) {
    if (!model.node || !camera) return 0;
    const geometry::AABB *bounds = model.getWorldBounds();
    const Vec3 &position = bounds                ? bounds->center
                           : model.transform ? model.transform->getWorldPosition()
                                             : model.node->getWorldPosition();
    return (position - camera->position).dot(camera->forward);
}

} // namespace

uint64_t QueueFillRecord::passWord(const scene::Pass *pass) {
    return pass ? pass->getRevision() | uint64_t{anyTargetBlends(*pass)} << 63U : 0;
}

float modelViewDepth(const scene::Model &model, const scene::Camera *camera) { return viewDepth(model, camera); }

bool QueueFillRecord::reuse(NativeRenderQueue &queue, const NativeRenderQueueKey &key,
                            const std::vector<const scene::Model *> &models) {
    bool moved = false;
    if (!inputsMatch(queue, key, models, moved)) return false;
    for (const InstancedEntry &entry : _instanced) {
        auto &instancing = entry.blended ? queue.transparentInstancingQueue : queue.opaqueInstancingQueue;
        instancing.add(*entry.pass, *entry.subModel, entry.passIndex);
    }
    takeDraws(_opaque, _models, moved, queue.opaqueQueue, true);
    takeDraws(_transparent, _models, moved, queue.transparentQueue, false);
    queue.opaqueInstancingQueue.sort();
    queue.transparentInstancingQueue.sort();
    return true;
}

// Only the current objects are read: the record's revisions stand for what it read, since what
// it read may have been freed since. Revisions are numbered across all objects of a kind, so a
// different object, one made where a freed one lived included, never shows a kept revision.
bool QueueFillRecord::inputsMatch(const NativeRenderQueue &queue, const NativeRenderQueueKey &key,
                                  const std::vector<const scene::Model *> &models, bool &moved) {
    if (!_valid || !(key == _key) || queue.sceneFlags != _flags || models.size() != _models.size()) return false;
    size_t nextSubModel = 0;
    size_t nextPass = 0;
    for (size_t i = 0; i != models.size(); ++i) {
        const scene::Model &model = *models[i];
        ModelEntry &entry = _models[i];
        const auto &subModels = model.getSubModels();
        if (model.priority != entry.priority || subModels.size() != entry.subModelCount) return false;
        for (const auto &subModel : subModels) {
            const SubModelEntry &kept = _subModels[nextSubModel++];
            if (revisionOf(subModel.get()) != kept.revision) return false;
            if (!subModel) continue;
            // Also guards the walk: a pass list changed in place (a material rebuilding its
            // passes) does not move the sub-model's revision.
            const bool drawable = subModel->isDrawable();
            const uint32_t passCount = drawable ? static_cast<uint32_t>(subModel->getPasses()->size()) : NOT_DRAWN;
            if (passCount != kept.passCount) return false;
            if (!drawable) continue;
            for (const auto &pass : *subModel->getPasses()) {
                if (passWord(pass.get()) != _passes[nextPass++]) return false;
            }
        }
        if (entry.sortsByDepth) {
            const float depth = viewDepth(model, queue.camera);
            if (!sameDepth(depth, entry.depth)) {
                entry.depth = depth;
                moved = true;
            }
        }
    }
    return true;
}

void QueueFillRecord::takeDraws(DrawList &list, const std::vector<ModelEntry> &models, bool moved,
                                RenderDrawQueue &queue, bool opaque) {
    if (!moved) {
        queue.instances.assign(list.sorted.begin(), list.sorted.end());
        return;
    }
    size_t next = 0;
    for (const ModelEntry &model : models) {
        const uint32_t count = opaque ? model.opaqueDraws : model.transparentDraws;
        for (uint32_t i = 0; i != count; ++i) list.added[next++].depth = model.depth;
    }
    queue.instances.assign(list.added.begin(), list.added.end());
    opaque ? queue.sortOpaqueOrCutout() : queue.sortTransparent();
    list.sorted.assign(queue.instances.begin(), queue.instances.end());
}

void QueueFillRecord::begin(const NativeRenderQueue &queue, const NativeRenderQueueKey &key) {
    _valid = false;
    _models.clear();
    _subModels.clear();
    _passes.clear();
    _instanced.clear();
    _opaque.added.clear();
    _transparent.added.clear();
    _key = key;
    _flags = queue.sceneFlags;
}

void QueueFillRecord::keepAdditions(const NativeRenderQueue &queue) {
    _opaque.added.assign(queue.opaqueQueue.instances.begin(), queue.opaqueQueue.instances.end());
    _transparent.added.assign(queue.transparentQueue.instances.begin(), queue.transparentQueue.instances.end());
}

void QueueFillRecord::finish(const NativeRenderQueue &queue, bool reusable) {
    _opaque.sorted.assign(queue.opaqueQueue.instances.begin(), queue.opaqueQueue.instances.end());
    _transparent.sorted.assign(queue.transparentQueue.instances.begin(), queue.transparentQueue.instances.end());
    _valid = reusable;
}

} // namespace ox::render
