// Filling, sorting and recording the queues culling produces, and the probe-capture macro that
// lets opaque sub-models without a probe pass be drawn into a probe with their default pass.

#include <algorithm>
#include <cmath>

#include "gfx/base/GFXCommandBuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/execution/SceneCulling.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::render {

namespace {

constexpr const char *RGBE_OUTPUT = "OX_USE_RGBE_OUTPUT";

// A NaN depth (a script camera or node at NaN) would break the sort's ordering; it goes last
// among equal keys, as if farther than everything.
bool nearer(float a, float b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

bool opaqueOrder(const DrawInstance &a, const DrawInstance &b) {
    if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
    if (nearer(a.depth, b.depth)) return true;
    if (nearer(b.depth, a.depth)) return false;
    return a.shaderKey < b.shaderKey;
}

bool transparentOrder(const DrawInstance &a, const DrawInstance &b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
    // Back to front; NaN depths still last.
    const bool aNaN = std::isnan(a.depth);
    const bool bNaN = std::isnan(b.depth);
    if (aNaN != bNaN) return bNaN;
    if (!aNaN && a.depth != b.depth) return a.depth > b.depth;
    return a.shaderKey < b.shaderKey;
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
    const uint32_t sortKey = passIdx | (subModel->getPriority() << 8U) |
                             (static_cast<uint32_t>(pass->getPriority()) << 16U);
    instances.push_back(DrawInstance{subModel, model.priority, sortKey, depth, lowBits(subModel->getShader(passIdx)),
                                     passIdx});
}

void RenderDrawQueue::sortOpaqueOrCutout() { std::sort(instances.begin(), instances.end(), opaqueOrder); }

void RenderDrawQueue::sortTransparent() { std::sort(instances.begin(), instances.end(), transparentOrder); }

void RenderDrawQueue::recordCommandBuffer(gfx::RenderPass *renderPass, uint32_t subpassIndex,
                                          gfx::CommandBuffer &cmdBuff, uint32_t lightByteOffset) const {
    static const std::vector<uint32_t> noOffsets;
    for (const DrawInstance &draw : instances) {
        const scene::SubModel &subModel = *draw.subModel;
        gfx::InputAssembler *ia = subModel.getInputAssembler();
        const scene::Pass *pass = subModel.getPass(draw.passIndex);
        gfx::Shader *shader = subModel.getShader(draw.passIndex);
        gfx::PipelineState *pso = pipelineState(pass, shader, ia, renderPass, subpassIndex);
        if (!pso) continue;
        cmdBuff.bindPipelineState(pso);
        cmdBuff.bindDescriptorSet(pipeline::materialSet, pass->getDescriptorSet(), 0, nullptr);
        bindLocal(cmdBuff, subModel.getDescriptorSet(), lightByteOffset, noOffsets);
        cmdBuff.bindInputAssembler(ia);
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
