#include "shading/layouts/GlobalDSManager.h"

#include <algorithm>
#include <array>

#include "base/Log.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"

namespace ox::pipeline {

namespace {

constexpr uint32_t GLOBAL_BINDINGS = 8;
constexpr uint32_t SHADOW_BINDING = 2;
constexpr uint32_t SHADOW_BLOCK_BYTES = 256;
constexpr uint32_t DEFAULT_TEXTURE_SIZE = 2;
// The shadow-map bindings: they hold the default texture until a shadow pass binds its map.
constexpr std::array<uint32_t, 2> SHADOW_MAP_BINDINGS{4, 6};

gfx::Sampler *clampedSampler(gfx::Device *device, gfx::Filter filter) {
    gfx::SamplerInfo info;
    info.minFilter = filter;
    info.magFilter = filter;
    info.mipFilter = gfx::Filter::NONE;
    info.addressU = info.addressV = info.addressW = gfx::Address::CLAMP;
    info.maxAnisotropy = 0;
    info.cmpFunc = gfx::ComparisonFunc::ALWAYS;
    return device->getSampler(info);
}

// Zero-filled, so a draw that samples it before a real map is bound reads defined texels.
gfx::Texture *newDefaultTexture(gfx::Device *device) {
    gfx::TextureInfo info;
    info.type = gfx::TextureType::TEX2D;
    info.usage = gfx::TextureUsageBit::SAMPLED | gfx::TextureUsageBit::TRANSFER_DST;
    info.format = gfx::Format::RGBA8;
    info.width = info.height = DEFAULT_TEXTURE_SIZE;
    gfx::Texture *texture = device->createTexture(info);
    std::array<uint8_t, DEFAULT_TEXTURE_SIZE * DEFAULT_TEXTURE_SIZE * 4> zeros{};
    const uint8_t *buffers[] = {zeros.data()};
    gfx::BufferTextureCopy region;
    region.texExtent = {DEFAULT_TEXTURE_SIZE, DEFAULT_TEXTURE_SIZE, 1};
    device->copyBuffersToTexture(buffers, texture, &region, 1);
    return texture;
}

} // namespace

GlobalDSManager::GlobalDSManager() = default;
GlobalDSManager::~GlobalDSManager() = default;

void GlobalDSManager::activate(gfx::Device *device) {
    OX_FAIL_IF(!device, , "GlobalDSManager: no graphics device to activate on");
    _device = device;
    _linearSampler = clampedSampler(device, gfx::Filter::LINEAR);
    _pointSampler = clampedSampler(device, gfx::Filter::POINT);

    const uint32_t vectors = device->getCapabilities().maxVertexUniformVectors;
    const uint32_t capacity = std::min(256U, (vectors - 38U) / 3U); // wraps to 256 on tiny devices
    SkinningJointCapacity::jointUniformCapacity = capacity;
    UBOSkinning::initLayout(capacity);

    _defaultTexture = IntrusivePtr<gfx::Texture>(newDefaultTexture(device));
    setDescriptorSetLayout();
    gfx::DescriptorSetLayoutInfo layoutInfo;
    layoutInfo.bindings = globalDescriptorSetLayout.bindings;
    _descriptorSetLayout = IntrusivePtr<gfx::DescriptorSetLayout>(device->createDescriptorSetLayout(layoutInfo));
    _globalDescriptorSet = IntrusivePtr<gfx::DescriptorSet>(device->createDescriptorSet({_descriptorSetLayout}));
    for (uint32_t binding : SHADOW_MAP_BINDINGS) {
        _globalDescriptorSet->bindTexture(binding, _defaultTexture, 0);
        _globalDescriptorSet->bindSampler(binding, _pointSampler, 0);
    }
}

template <typename Bind>
void GlobalDSManager::forEachSet(Bind &&bind) {
    if (_globalDescriptorSet) bind(*_globalDescriptorSet);
    for (auto &entry : _descriptorSetMap) {
        if (entry.second) bind(*entry.second);
    }
}

void GlobalDSManager::bindBuffer(uint32_t binding, gfx::Buffer *buffer) {
    forEachSet([&](gfx::DescriptorSet &set) { set.bindBuffer(binding, buffer, 0); });
}

void GlobalDSManager::bindSampler(uint32_t binding, gfx::Sampler *sampler) {
    forEachSet([&](gfx::DescriptorSet &set) { set.bindSampler(binding, sampler, 0); });
}

void GlobalDSManager::bindTexture(uint32_t binding, gfx::Texture *texture) {
    gfx::Texture *bound = texture ? texture : _defaultTexture.get();
    forEachSet([&](gfx::DescriptorSet &set) { set.bindTexture(binding, bound, 0); });
}

void GlobalDSManager::update() {
    forEachSet([](gfx::DescriptorSet &set) { set.update(); });
}

gfx::DescriptorSet *GlobalDSManager::getOrCreateDescriptorSet(const scene::Light *light) {
    if (!_device || !_descriptorSetLayout) return nullptr;
    auto &entry = _descriptorSetMap[light];
    if (entry) return entry;
    entry = _device->createDescriptorSet({_descriptorSetLayout});
    if (_globalDescriptorSet) {
        for (uint32_t binding = 0; binding < GLOBAL_BINDINGS; ++binding) {
            if (gfx::Buffer *buffer = _globalDescriptorSet->getBuffer(binding)) entry->bindBuffer(binding, buffer, 0);
            if (gfx::Sampler *sampler = _globalDescriptorSet->getSampler(binding)) entry->bindSampler(binding, sampler, 0);
            if (gfx::Texture *texture = _globalDescriptorSet->getTexture(binding)) entry->bindTexture(binding, texture, 0);
        }
    }
    gfx::BufferInfo info;
    info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
    info.memUsage = gfx::MemoryUsageBit::HOST | gfx::MemoryUsageBit::DEVICE;
    info.size = info.stride = SHADOW_BLOCK_BYTES;
    IntrusivePtr<gfx::Buffer> shadowBuffer = _device->createBuffer(info);
    _shadowBuffers.push_back(shadowBuffer);
    entry->bindBuffer(SHADOW_BINDING, shadowBuffer, 0);
    entry->update();
    return entry;
}

void GlobalDSManager::destroy() {
    _shadowBuffers.clear();
    _descriptorSetMap.clear();
    _descriptorSetLayout = nullptr;
    _globalDescriptorSet = nullptr;
    _linearSampler = nullptr;
    _pointSampler = nullptr;
    _defaultTexture = nullptr;
}

} // namespace ox::pipeline
