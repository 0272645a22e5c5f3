#include <algorithm>

#include "base/Log.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "renderer/pipeline/custom/ForwardLightRecord.h"
#include "renderer/pipeline/custom/LayoutGraphUtils.h"
#include "renderer/pipeline/custom/NativeProgramLibrary.h"
#include "renderer/pipeline/custom/NativeRenderContext.h"

namespace ox::render {

namespace {

IntrusivePtr<gfx::Buffer> viewOfFirst(gfx::Device *device, gfx::Buffer *buffer, uint32_t elementSize) {
    return device->createBuffer(gfx::BufferViewInfo{buffer, 0, elementSize});
}

} // namespace

bool LightResource::init(const NativeProgramLibrary &library, gfx::Device *dev, uint32_t capacity) {
    programLibrary = &library;
    device = dev;
    const NameLocalID *id = findName(library.layoutGraph.descriptorIndex, "OXForwardLight");
    const auto &local = library.localLayoutData;
    const auto block = id ? local.uniformBlocks.find(*id) : local.uniformBlocks.end();
    const auto slot = id ? local.bindingMap.find(*id) : local.bindingMap.end();
    if (!dev || block == local.uniformBlocks.end() || slot == local.bindingMap.end()) {
        OX_LOGE("Forward lights: the local set has no OXForwardLight block; lights are not uploaded\n");
        return false;
    }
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

} // namespace ox::render
