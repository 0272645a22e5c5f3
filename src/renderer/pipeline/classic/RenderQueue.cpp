#include "renderer/pipeline/classic/RenderQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "renderer/pipeline/classic/SubModelDrawRecorder.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

// -1, 0 or 1 as a sorts before, with, or after b by depth; `nearFirst` picks the direction.
// NaN depths sort after every number and tie with each other, so the order stays strict and
// weak whatever script put in a position.
int compareDepth(float a, float b, bool nearFirst) {
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN) return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
    if (a == b) return 0;
    return (a < b) == nearFirst ? -1 : 1;
}

using CompareFn = bool (*)(const RenderPass &, const RenderPass &);

bool isOwnOrder(const RenderPassSortFunc &func) {
    const auto *fn = func.target<CompareFn>();
    return fn && (*fn == opaqueCompareFn || *fn == transparentCompareFn);
}

// A bottom-up merge sort through std::merge, which stays inside both ranges whatever the order
// answers: a callable from outside need not be a strict weak order, and std::sort reads past the
// ends when it is not.
void mergeSortBounded(RenderPassList &items, RenderPassList &scratch, const RenderPassSortFunc &before) {
    const size_t n = items.size();
    scratch.resize(n);
    auto less = [&before](const RenderPass &a, const RenderPass &b) { return before(a, b) != 0; };
    RenderPassList *from = &items;
    RenderPassList *to = &scratch;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            std::merge(from->begin() + lo, from->begin() + mid, from->begin() + mid, from->begin() + hi,
                       to->begin() + lo, less);
        }
        std::swap(from, to);
    }
    if (from != &items) items.swap(*from);
}

} // namespace

const scene::Pass *passAt(const scene::SubModel *subModel, uint32_t passIndex) {
    if (!subModel) return nullptr;
    const auto &passes = subModel->getPasses();
    return passes && passIndex < passes->size() ? (*passes)[passIndex].get() : nullptr;
}

bool opaqueCompareFn(const RenderPass &a, const RenderPass &b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (const int depth = compareDepth(a.depth, b.depth, true); depth != 0) return depth < 0;
    return a.shaderID < b.shaderID;
}

bool transparentCompareFn(const RenderPass &a, const RenderPass &b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.hash != b.hash) return a.hash < b.hash;
    if (const int depth = compareDepth(a.depth, b.depth, false); depth != 0) return depth < 0;
    return a.shaderID < b.shaderID;
}

RenderQueue::RenderQueue(RenderPipeline *pipeline, RenderQueueCreateInfo info, bool useOcclusionQuery)
: _pipeline(pipeline), _passDesc(std::move(info)), _useOcclusionQuery(useOcclusionQuery) {}

bool RenderQueue::insertRenderPass(const RenderObject &renderObj, uint32_t subModelIdx, uint32_t passIdx) {
    if (!renderObj.model) return false;
    const auto &subModels = renderObj.model->getSubModels();
    scene::SubModel *subModel = subModelIdx < subModels.size() ? subModels[subModelIdx].get() : nullptr;
    const scene::Pass *pass = subModel && subModel->isDrawable() ? passAt(subModel, passIdx) : nullptr;
    if (!pass) return false;

    const auto &targets = pass->getBlendState()->targets;
    const bool isTransparent = !targets.empty() && targets[0].blend != 0;
    if (isTransparent != _passDesc.isTransparent || (pass->getPhase() & _passDesc.phases) == 0) return false;

    RenderPass entry;
    entry.priority = renderObj.model->priority;
    entry.hash = passIdx | (subModel->getPriority() << 8U) | (static_cast<uint32_t>(pass->getPriority()) << 16U);
    entry.depth = renderObj.depth;
    entry.shaderID = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(subModel->getShader(passIdx)));
    entry.passIndex = passIdx;
    entry.subModel = subModel;
    _queue.push_back(entry);
    return true;
}

void RenderQueue::sort() {
    if (!_passDesc.sortFunc) return;
    if (isOwnOrder(_passDesc.sortFunc)) {
        const CompareFn fn = *_passDesc.sortFunc.target<CompareFn>();
        std::sort(_queue.begin(), _queue.end(), fn);
    } else {
        mergeSortBounded(_queue, _scratch, _passDesc.sortFunc);
    }
}

void RenderQueue::recordCommandBuffer(gfx::Device * /*device*/, scene::Camera * /*camera*/, gfx::RenderPass *renderPass,
                                      gfx::CommandBuffer *cmdBuff, uint32_t subpassIndex) {
    SubModelDrawRecorder recorder(cmdBuff, renderPass, subpassIndex);
    const size_t count = _queue.size();
    for (size_t i = 0; i < count; ++i) {
        prefetchAhead(i, count, [this](size_t k) { return _queue[k].subModel; });
        const RenderPass &entry = _queue[i];
        const scene::SubModel *subModel = entry.subModel;
        recorder.record(passAt(subModel, entry.passIndex), subModel ? subModel->getShader(entry.passIndex) : nullptr,
                        subModel);
    }
}

void recordSubModelDraw(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass,
                        const scene::Pass *pass, gfx::Shader *shader, const scene::SubModel *subModel) {
    SubModelDrawRecorder(cmdBuff, renderPass, subpass).record(pass, shader, subModel);
}

} // namespace ox::pipeline
