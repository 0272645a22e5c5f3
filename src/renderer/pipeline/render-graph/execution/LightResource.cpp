#include <algorithm>

#include "base/Log.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "renderer/pipeline/render-graph/execution/ForwardLightRecord.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphUtils.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/SubModel.h"

namespace ox::render {

namespace {

IntrusivePtr<gfx::Buffer> viewOfFirst(gfx::Device *device, gfx::Buffer *buffer, uint32_t elementSize) {
    return device->createBuffer(gfx::BufferViewInfo{buffer, 0, elementSize});
}

} // namespace

bool LightResource::init(const LayoutGraphData &layoutGraph, const DescriptorSetLayoutData &localLayout,
                         gfx::Device *dev, uint32_t capacity) {
    device = dev;
    const NameLocalID *id = findName(layoutGraph.descriptorIndex, "OXForwardLight");
    const auto &local = localLayout;
    const auto block = id ? local.uniformBlocks.find(*id) : local.uniformBlocks.end();
    const auto slot = id ? local.bindingMap.find(*id) : local.bindingMap.end();
    OX_FAIL_IF(!dev || block == local.uniformBlocks.end() || slot == local.bindingMap.end(), false,
               "Forward lights: the local set has no OXForwardLight block; lights are not uploaded");
    const uint32_t alignment = std::max(1U, dev->getCapabilities().uboOffsetAlignment);
    const uint32_t size = getUniformBlockSize(block->second.members);
    elementSize = (size + alignment - 1) / alignment * alignment;
    maxNumLights = std::max(1U, capacity);
    binding = slot->second;
    lightBuffer = dev->createBuffer(gfx::BufferInfo{gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST,
                                                    gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST,
                                                    maxNumLights * elementSize, elementSize});
    lightBufferView = viewOfFirst(dev, lightBuffer.get(), elementSize);
    cpuBuffer.assign(size_t{maxNumLights} * elementSize, 0);
    lights.reserve(maxNumLights);
    lightIndex.reserve(maxNumLights);
    resized = true;
    return lightBuffer != nullptr;
}

uint32_t LightResource::addLight(const scene::Light *light, bool isHDR, float exposure,
                                 const scene::Shadows *shadows) {
    if (const auto it = lightIndex.find(light); it != lightIndex.end()) return it->second * elementSize;
    if (lights.size() >= maxNumLights) {
        resized = true;
        maxNumLights *= 2;
        if (lightBuffer) {
            lightBuffer->resize(maxNumLights * elementSize);
            lightBufferView = viewOfFirst(device, lightBuffer.get(), elementSize);
        }
        cpuBuffer.resize(size_t{maxNumLights} * elementSize, 0);
        lights.reserve(maxNumLights);
        lightIndex.reserve(maxNumLights);
    }
    const auto slot = static_cast<uint32_t>(lights.size());
    lights.push_back(light);
    lightIndex.emplace(light, slot);
    setLightUBO(light, isHDR, exposure, shadows, cpuBuffer.data() + size_t{slot} * elementSize, elementSize);
    return slot * elementSize;
}

void LightResource::clear() {
    std::fill(cpuBuffer.begin(), cpuBuffer.end(), uint8_t{0});
    lights.clear();
    lightIndex.clear();
}

void LightResource::buildLightBuffer(gfx::CommandBuffer &cmdBuff) const {
    if (lights.empty() || !lightBuffer) return;
    cmdBuff.updateBuffer(lightBuffer.get(), cpuBuffer.data(), static_cast<uint32_t>(lights.size()) * elementSize);
}

void LightResource::buildLights(SceneCulling &sceneCulling, bool isHDR, const scene::Shadows *shadows) {
    for (const auto &[scene, queries] : sceneCulling.lightBoundsCullings) {
        for (const auto &[key, id] : queries.resultIndex) {
            const scene::Camera *probeCamera = key.probe ? key.probe->getCamera() : nullptr;
            const float exposure = key.camera ? key.camera->exposure : probeCamera ? probeCamera->exposure : 1.0F;
            const uint32_t offset = addLight(key.cullingLight, isHDR, exposure, shadows);
            sceneCulling.lightBoundsCullingResults.at(id).lightByteOffset = offset;
        }
    }
    for (const auto &[vertex, query] : sceneCulling.sceneQueryIndex) {
        if (query.lightBoundsCulledResultID == NO_LIGHT_OFFSET) continue;
        sceneCulling.renderQueues.at(query.renderQueueTarget).lightByteOffset =
            sceneCulling.lightBoundsCullingResults.at(query.lightBoundsCulledResultID).lightByteOffset;
    }
}

void LightResource::tryUpdateRenderSceneLocalDescriptorSet(const SceneCulling &sceneCulling) {
    if (sceneCulling.lightBoundsCullingResults.empty()) return;
    // Without the light block there is nothing to bind.
    if (binding != 0xFFFFFFFF && lightBufferView) {
        for (const auto &[scene, queries] : sceneCulling.frustumCullings) {
            for (const auto &model : scene->getModels()) {
                if (!model) continue;
                for (const auto &subModel : model->getSubModels()) {
                    gfx::DescriptorSet *set = subModel ? subModel->getDescriptorSet() : nullptr;
                    if (!set || (!resized && set->getBuffer(binding, 0) == lightBufferView.get())) continue;
                    set->bindBuffer(binding, lightBufferView.get(), 0);
                    set->update();
                }
            }
        }
    }
    resized = false;
}

} // namespace ox::render
