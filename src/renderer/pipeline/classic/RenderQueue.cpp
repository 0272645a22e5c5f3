#include "renderer/pipeline/classic/RenderQueue.h"

#include <algorithm>
#include <bit>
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

// Depths as unsigned integers in the same order: -0 as +0 (they compare equal) and every NaN as
// one value above all numbers (NaNs tie with each other and sort last).
uint32_t orderedDepth(float depth) {
    if (std::isnan(depth)) return UINT32_MAX;
    if (depth == 0.0F) depth = 0.0F;
    const auto bits = std::bit_cast<uint32_t>(depth);
    return (bits & 0x80000000U) != 0 ? ~bits : bits | 0x80000000U;
}

RenderPassSortSpace::OpaqueKey opaqueKey(const RenderPass &p, uint32_t index) {
    return {(uint64_t{p.hash} << 32U) | orderedDepth(p.depth), p.shaderID, index};
}

// Far to near: the depth's order reversed, NaN still last. Reversing maps the numbers to at most
// ~orderedDepth(-inf) = 0xFF800000, below the NaN value.
RenderPassSortSpace::TransparentKey transparentKey(const RenderPass &p, uint32_t index) {
    const uint32_t depth = orderedDepth(p.depth);
    return {(uint64_t{p.priority} << 32U) | p.hash,
            (uint64_t{depth == UINT32_MAX ? depth : ~depth} << 32U) | p.shaderID, index};
}

template <typename Key>
bool keyBefore(const Key &a, const Key &b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// Whether the last order still sorts `incoming` with no two keys equal (then it is the only
// sorted order); leaves those keys in `sorted`, in that order.
template <typename Key>
bool lastOrderStillAscends(RenderPassSortSpace::LastOrder<Key> &last) {
    const size_t n = last.sorted.size();
    for (size_t k = 0; k < n; ++k) {
        const Key &key = last.incoming[last.sorted[k].index];
        if (k > 0 && !keyBefore(last.sorted[k - 1], key)) return false;
        last.sorted[k] = key;
    }
    return true;
}

// The same std::sort over keys that compare as the entries do makes the same comparisons and
// moves, so the order, ties included, is the one sorting the entries by the function gives.
template <typename Key>
void sortByKeys(RenderPassList &items, RenderPassList &scratch, RenderPassSortSpace::LastOrder<Key> &last,
                Key (*keyOf)(const RenderPass &, uint32_t)) {
    const auto n = static_cast<uint32_t>(items.size());
    const bool samePlaces = last.byPlace.size() == n;
    // Most frames give the last frame's keys: they are compared as they are made, and written out
    // only from the first that differs.
    uint32_t same = 0;
    if (samePlaces) {
        // Keys by place carry their place as index: equal there by construction.
        while (same < n) {
            const Key key = keyOf(items[same], same);
            const Key &was = last.byPlace[same];
            if (key.high != was.high || key.low != was.low) break;
            ++same;
        }
    }
    if (same < n) {
        std::vector<Key> &incoming = last.incoming;
        incoming.resize(n);
        std::copy(last.byPlace.begin(), last.byPlace.begin() + same, incoming.begin());
        for (uint32_t i = same; i < n; ++i) incoming[i] = keyOf(items[i], i);
        if (!(samePlaces && lastOrderStillAscends(last))) {
            last.sorted = incoming;
            std::sort(last.sorted.begin(), last.sorted.end(), keyBefore<Key>);
        }
        last.byPlace.swap(incoming);
    }
    scratch.resize(n);
    for (uint32_t i = 0; i < n; ++i) scratch[i] = items[last.sorted[i].index];
    items.swap(scratch);
}

// passAt, inline for the draws of a queue.
[[gnu::always_inline]] inline const scene::Pass *passOf(const scene::SubModel *subModel, uint32_t passIndex) {
    if (!subModel) return nullptr;
    const auto &passes = subModel->getPasses();
    return passes && passIndex < passes->size() ? (*passes)[passIndex].get() : nullptr;
}

} // namespace

const scene::Pass *passAt(const scene::SubModel *subModel, uint32_t passIndex) { return passOf(subModel, passIndex); }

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
    if (!pass || !admits(isBlended(*pass), pass->getPhase())) return false;
    add(renderObj, *subModel, passIdx, *pass);
    return true;
}

void RenderQueue::addGrowing(const RenderPass &entry) { _queue.push_back(entry); }

void RenderQueue::sort() { sortRenderPasses(_queue, _passDesc.sortFunc, _sortSpace); }

void sortRenderPasses(RenderPassList &queue, const RenderPassSortFunc &order, RenderPassSortSpace &space) {
    if (!order) return;
    const auto *fn = order.target<CompareFn>();
    if (fn && *fn == opaqueCompareFn) {
        sortByKeys(queue, space.entries, space.opaque, opaqueKey);
    } else if (fn && *fn == transparentCompareFn) {
        sortByKeys(queue, space.entries, space.transparent, transparentKey);
    } else {
        mergeSortBounded(queue, space.entries, order);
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
        recorder.record(passOf(subModel, entry.passIndex), subModel ? subModel->getShader(entry.passIndex) : nullptr,
                        subModel);
    }
}

void recordSubModelDraw(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass,
                        const scene::Pass *pass, gfx::Shader *shader, const scene::SubModel *subModel) {
    SubModelDrawRecorder(cmdBuff, renderPass, subpass).record(pass, shader, subModel);
}

} // namespace ox::pipeline
