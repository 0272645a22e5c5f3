#include "renderer/pipeline/classic/RenderInstancedQueue.h"

#include <algorithm>
#include <tuple>

#include "gfx/base/GFXCommandBuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {
constexpr uint32_t BATCHING_INSTANCING = 1;

uint32_t blendOf(const InstancedBuffer *buffer) {
    const scene::Pass *pass = buffer->getPass();
    if (!pass) return 0;
    const auto &targets = pass->getBlendState()->targets;
    return targets.empty() ? 0 : targets[0].blend;
}
} // namespace

RenderInstancedQueue::RenderInstancedQueue() = default;
RenderInstancedQueue::~RenderInstancedQueue() = default;

bool RenderInstancedQueue::addInstanced(scene::SubModel *subModel, uint32_t passIndex) {
    scene::Pass *pass = (*subModel->getPasses())[passIndex];
    if (pass->getBatchingScheme() != BATCHING_INSTANCING) return false;
    // Another library's factory may hand out buffers of its own kind: those are not drawn.
    if (auto *buffer = dynamic_cast<InstancedBuffer *>(pass->getInstancedBuffer(0))) {
        buffer->merge(subModel, passIndex);
        add(buffer);
    }
    return true;
}

void RenderInstancedQueue::clear() {
    for (const auto &buffer : _queues) buffer->clear();
    _renderQueues.clear();
    _queues.clear();
}

void RenderInstancedQueue::add(InstancedBuffer *instancedBuffer) {
    if (instancedBuffer) _queues.insert(instancedBuffer);
}

void RenderInstancedQueue::sort() {
    _renderQueues.assign(_queues.begin(), _queues.end());
    auto key = [](const InstancedBuffer *buffer) {
        return std::make_tuple(blendOf(buffer), buffer->getSortRender().hash, buffer->getSortRender().shaderID);
    };
    std::sort(_renderQueues.begin(), _renderQueues.end(),
              [&key](const InstancedBuffer *a, const InstancedBuffer *b) { return key(a) < key(b); });
}

void RenderInstancedQueue::uploadBuffers(gfx::CommandBuffer *cmdBuffer) const {
    for (const auto &buffer : _queues) {
        if (buffer->hasPendingModels()) buffer->uploadBuffers(cmdBuffer);
    }
}

void RenderInstancedQueue::recordCommandBuffer(gfx::Device * /*device*/, gfx::RenderPass *renderPass,
                                               gfx::CommandBuffer *cmdBuffer, gfx::DescriptorSet *ds, uint32_t offset,
                                               const std::vector<uint32_t> *dynamicOffsets) {
    auto record = [&](InstancedBuffer *buffer) {
        const scene::Pass *pass = buffer->getPass();
        if (!buffer->hasPendingModels() || !pass) return;
        cmdBuffer->bindDescriptorSet(materialSet, pass->getDescriptorSet());
        gfx::PipelineState *lastPSO = nullptr;
        for (const InstancedItem &item : buffer->getInstances()) {
            if (item.drawInfo.instanceCount == 0 || !item.ia || !item.shader) continue;
            gfx::PipelineState *pso =
                PipelineStateManager::getOrCreatePipelineState(pass, item.shader, item.ia, renderPass);
            if (!pso) continue;
            if (pso != lastPSO) {
                cmdBuffer->bindPipelineState(pso);
                lastPSO = pso;
            }
            if (ds) cmdBuffer->bindDescriptorSet(globalSet, ds, 1, &offset);
            const std::vector<uint32_t> &offsets = dynamicOffsets ? *dynamicOffsets : buffer->dynamicOffsets();
            cmdBuffer->bindDescriptorSet(localSet, item.descriptorSet, offsets);
            cmdBuffer->bindInputAssembler(item.ia);
            cmdBuffer->draw(item.ia);
        }
    };
    if (_renderQueues.empty()) {
        for (const auto &buffer : _queues) record(buffer);
    } else {
        for (InstancedBuffer *buffer : _renderQueues) record(buffer);
    }
}

} // namespace ox::pipeline
