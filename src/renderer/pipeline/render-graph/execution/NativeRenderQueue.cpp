// Filling, sorting and recording the queues culling produces, and the probe-capture macro that
// lets opaque sub-models without a probe pass be drawn into a probe with their default pass.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/base/GFXCommandBuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/SubModelDrawRecorder.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/execution/SceneCulling.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::render {

namespace {

constexpr const char *RGBE_OUTPUT = "OX_USE_RGBE_OUTPUT";

// Depths as unsigned numbers in the same order (-0 as 0). A NaN depth (a script camera or node at
// NaN) goes last among equal keys, as if farther than everything, near to far and far to near.
uint32_t nearToFar(float depth) {
    if (std::isnan(depth)) return UINT32_MAX;
    if (depth == 0) depth = 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &depth, sizeof(bits));
    // No number maps to UINT32_MAX: that pattern is a NaN's.
    return (bits & 0x80000000U) != 0 ? ~bits : bits | 0x80000000U;
}

uint32_t farToNear(float depth) { return std::isnan(depth) ? UINT32_MAX : ~nearToFar(depth); }

// Opaque: by sort key, near to far, then by shader. Transparent: by model priority, sort key,
// far to near, then by shader.
DrawSortOrder::Key sortKeyOf(const DrawInstance &d, bool opaque, uint32_t index) {
    if (opaque) return {uint64_t{d.sortKey} << 32U | nearToFar(d.depth), d.shaderKey, index};
    return {uint64_t{d.priority} << 32U | d.sortKey, uint64_t{farToNear(d.depth)} << 32U | d.shaderKey, index};
}

// None for a draw outside a render pass (a scene queued under a compute pass) or for a sub-model
// whose shader did not build: such draws are skipped.
gfx::PipelineState *pipelineState(const scene::Pass *pass, gfx::Shader *shader, gfx::InputAssembler *ia,
                                  gfx::RenderPass *renderPass, uint32_t subpassIndex) {
    if (!pass || !shader || !ia || !renderPass) return nullptr;
    return pipeline::PipelineStateManager::getOrCreatePipelineState(pass, shader, ia, renderPass, subpassIndex);
}

uint32_t lowBits(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void bindLocal(gfx::CommandBuffer &cmdBuff, gfx::DescriptorSet *set, uint32_t lightByteOffset,
               const std::vector<uint32_t> &ownOffsets) {
    if (!set) return;
    if (lightByteOffset != NO_LIGHT_OFFSET) {
        cmdBuff.bindDescriptorSet(pipeline::localSet, set, 1, &lightByteOffset);
    } else {
        cmdBuff.bindDescriptorSet(pipeline::localSet, set, static_cast<uint32_t>(ownOffsets.size()),
                                  ownOffsets.empty() ? nullptr : ownOffsets.data());
    }
}

// Probes capture what is opaque by the first target; a pass without targets counts as opaque.
bool firstTargetBlends(const scene::Pass &pass) {
    const auto &targets = pass.getBlendState()->targets;
    return !targets.empty() && targets.front().blend != 0;
}

} // namespace

// ---- single draws ----

void RenderDrawQueue::add(const scene::Model &model, float depth, uint32_t subModelIdx, uint32_t passIdx) {
    const auto &subModels = model.getSubModels();
    if (subModelIdx >= subModels.size() || !subModels[subModelIdx] || !subModels[subModelIdx]->isDrawable()) return;
    scene::SubModel *subModel = subModels[subModelIdx].get();
    const scene::Pass *pass = subModel->getPass(passIdx);
    if (!pass) return;
    addDraw(*subModel, *pass, passIdx, model.priority, depth);
}

void RenderDrawQueue::addDraw(scene::SubModel &subModel, const scene::Pass &pass, uint32_t passIdx,
                              uint32_t modelPriority, float depth) {
    const uint32_t sortKey = passIdx | (subModel.getPriority() << 8U) | (static_cast<uint32_t>(pass.getPriority()) << 16U);
    instances.push_back(DrawInstance{&subModel, modelPriority, sortKey, depth, lowBits(subModel.getShader(passIdx)),
                                     passIdx});
}

void RenderDrawQueue::sortOpaqueOrCutout() { sortBy(true); }

void RenderDrawQueue::sortTransparent() { sortBy(false); }

void RenderDrawQueue::sortBy(bool opaque) {
    DrawSortOrder &o = sortOrder;
    const auto count = static_cast<uint32_t>(instances.size());
    o.keys.resize(count);
    for (uint32_t i = 0; i < count; ++i) o.keys[i] = sortKeyOf(instances[i], opaque, i);
    if (o.opaque != opaque || o.keys != o.last) {
        o.sorted = o.keys;
        std::sort(o.sorted.begin(), o.sorted.end());
        o.last.swap(o.keys);
        o.opaque = opaque;
    }
    o.scratch.assign(instances.begin(), instances.end());
    for (uint32_t i = 0; i < count; ++i) instances[i] = o.scratch[o.sorted[i].index];
}

void RenderDrawQueue::recordCommandBuffer(gfx::RenderPass *renderPass, uint32_t subpassIndex,
                                          gfx::CommandBuffer &cmdBuff, uint32_t lightByteOffset) const {
    // The shared binds go only where they differ from the draw before; the sub-model's own set is
    // bound on every draw, since its offsets name the draw's light (none: its own, which a single
    // draw's set does not have).
    const bool lit = lightByteOffset != NO_LIGHT_OFFSET;
    const uint32_t offsetCount = lit ? 1 : 0;
    const uint32_t *offsets = lit ? &lightByteOffset : nullptr;
    pipeline::SubModelDrawRecorder recorder(&cmdBuff, renderPass, subpassIndex);
    for (const DrawInstance &draw : instances) {
        const scene::SubModel &subModel = *draw.subModel;
        gfx::InputAssembler *ia = subModel.getInputAssembler();
        const auto &passes = subModel.getPasses();
        const scene::Pass *pass =
            passes && draw.passIndex < passes->size() ? (*passes)[draw.passIndex].get() : nullptr;
        gfx::Shader *shader = subModel.getShader(draw.passIndex);
        if (!recorder.bindShared(pass, shader, ia)) continue;
        if (gfx::DescriptorSet *set = subModel.getDescriptorSet()) {
            cmdBuff.bindDescriptorSet(pipeline::localSet, set, offsetCount, offsets);
        }
        recorder.bindGeometry(ia);
        cmdBuff.draw(ia->getDrawInfo());
    }
}

// ---- instanced draws ----

void RenderInstancingQueue::add(const scene::Pass &pass, scene::SubModel &subModel, uint32_t passIdx) {
    const auto found = passInstances.find(&pass);
    if (found != passInstances.end()) {
        instanceBuffers[found->second]->merge(&subModel, passIdx);
        return;
    }
    const auto index = static_cast<uint32_t>(passInstances.size());
    if (index == instanceBuffers.size()) instanceBuffers.emplace_back(new pipeline::InstancedBuffer(nullptr));
    passInstances.emplace(&pass, index);
    pipeline::InstancedBuffer &buffer = *instanceBuffers[index];
    buffer.setPass(&pass);
    buffer.merge(&subModel, passIdx);
}

void RenderInstancingQueue::sort() {
    sortedBatches.clear();
    sortedBatches.reserve(instanceBuffers.size());
    for (const auto &buffer : instanceBuffers) sortedBatches.push_back(buffer.get());
    std::sort(sortedBatches.begin(), sortedBatches.end(),
              [](const pipeline::InstancedBuffer *a, const pipeline::InstancedBuffer *b) {
                  const auto &lhs = a->getSortRender();
                  const auto &rhs = b->getSortRender();
                  return lhs.hash != rhs.hash ? lhs.hash < rhs.hash : lhs.shaderID < rhs.shaderID;
              });
}

void RenderInstancingQueue::uploadBuffers(gfx::CommandBuffer &cmdBuff) const {
    for (const auto &[pass, index] : passInstances) {
        const pipeline::InstancedBuffer &buffer = *instanceBuffers[index];
        if (buffer.hasPendingModels()) buffer.uploadBuffers(&cmdBuff);
    }
}

void RenderInstancingQueue::recordCommandBuffer(gfx::RenderPass *renderPass, uint32_t subpassIndex,
                                                gfx::CommandBuffer &cmdBuff, uint32_t lightByteOffset) const {
    for (const pipeline::InstancedBuffer *buffer : sortedBatches) {
        const scene::Pass *pass = buffer->getPass();
        if (!buffer->hasPendingModels() || !pass) continue;
        cmdBuff.bindDescriptorSet(pipeline::materialSet, pass->getDescriptorSet(), 0, nullptr);
        gfx::PipelineState *last = nullptr;
        for (const pipeline::InstancedItem &item : buffer->getInstances()) {
            if (item.drawInfo.instanceCount == 0 || !item.ia) continue;
            gfx::PipelineState *pso = pipelineState(pass, item.shader, item.ia, renderPass, subpassIndex);
            if (!pso) continue;
            if (pso != last) {
                cmdBuff.bindPipelineState(pso);
                last = pso;
            }
            bindLocal(cmdBuff, item.descriptorSet, lightByteOffset, buffer->dynamicOffsets());
            cmdBuff.bindInputAssembler(item.ia);
            cmdBuff.draw(item.drawInfo);
        }
    }
}

// ---- probe capture ----

uint32_t ProbeHelperQueue::getDefaultId(const LayoutGraphData &lg) {
    const uint32_t stage = findVertexByPath(NULL_VERTEX, "default", lg);
    return stage == NULL_VERTEX ? NULL_VERTEX : findVertexByPath(stage, "default", lg);
}

int32_t ProbeHelperQueue::getPassIndexFromLayout(const IntrusivePtr<scene::SubModel> &subModel,
                                                 uint32_t phaseLayoutId) {
    const auto &passes = subModel->getPasses();
    if (!passes) return -1;
    for (size_t i = 0; i != passes->size(); ++i) {
        if ((*passes)[i] && (*passes)[i]->getPhaseID() == phaseLayoutId) return static_cast<int32_t>(i);
    }
    return -1;
}

void ProbeHelperQueue::applyMacro(const LayoutGraphData &lg, const scene::Model &model, uint32_t probeLayoutId) {
    const uint32_t defaultId = getDefaultId(lg);
    for (const auto &subModel : model.getSubModels()) {
        if (!subModel) continue;
        const auto &passes = subModel->getPasses();
        // A sub-model without passes has nothing to capture.
        if (!passes || passes->empty() || !passes->front()) continue;
        if (firstTargetBlends(*passes->front())) continue;
        if (getPassIndexFromLayout(subModel, probeLayoutId) != -1) continue;
        if (getPassIndexFromLayout(subModel, defaultId) == -1) continue;
        std::vector<scene::IMacroPatch> patches = subModel->getPatches();
        patches.push_back({RGBE_OUTPUT, MacroValue{true}});
        subModel->onMacroPatchesStateChanged(patches);
        patchedSubModels.push_back(subModel.get());
    }
}

void ProbeHelperQueue::removeMacro() const {
    for (scene::SubModel *subModel : patchedSubModels) {
        std::vector<scene::IMacroPatch> patches = subModel->getPatches();
        const auto it = std::find_if(patches.begin(), patches.end(),
                                     [](const scene::IMacroPatch &patch) { return patch.name == RGBE_OUTPUT; });
        if (it != patches.end()) patches.erase(it);
        subModel->onMacroPatchesStateChanged(patches);
    }
}

bool ProbeHelperQueue::hasMacro(const scene::SubModel &subModel) {
    const auto &patches = subModel.getPatches();
    return std::any_of(patches.begin(), patches.end(),
                       [](const scene::IMacroPatch &patch) { return patch.name == RGBE_OUTPUT; });
}

bool ProbeHelperQueue::isPatched(const scene::SubModel *subModel) const {
    return std::find(patchedSubModels.begin(), patchedSubModels.end(), subModel) != patchedSubModels.end();
}

// ---- the queue ----

void NativeRenderQueue::sort() {
    opaqueQueue.sortOpaqueOrCutout();
    transparentQueue.sortTransparent();
    opaqueInstancingQueue.sort();
    transparentInstancingQueue.sort();
}

void NativeRenderQueue::recordCommands(gfx::CommandBuffer &cmdBuff, gfx::RenderPass *renderPass,
                                       uint32_t subpassIndex, SceneFlags sceneFlags) const {
    if (hasFlag(sceneFlags, SceneFlags::OPAQUE | SceneFlags::MASK)) {
        opaqueQueue.recordCommandBuffer(renderPass, subpassIndex, cmdBuff, lightByteOffset);
        opaqueInstancingQueue.recordCommandBuffer(renderPass, subpassIndex, cmdBuff, lightByteOffset);
    }
    if (hasFlag(sceneFlags, SceneFlags::BLEND)) {
        transparentQueue.recordCommandBuffer(renderPass, subpassIndex, cmdBuff, lightByteOffset);
        transparentInstancingQueue.recordCommandBuffer(renderPass, subpassIndex, cmdBuff, lightByteOffset);
    }
}

} // namespace ox::render
