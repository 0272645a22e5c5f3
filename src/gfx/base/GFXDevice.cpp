#include "gfx/base/GFXDevice.h"

#include <algorithm>
#include <new>

#include "base/ProcessLifetime.h"

namespace ox::gfx {

Device *Device::instance = nullptr;
bool Device::isSupportDetachDeviceThread = true;

namespace {

template <typename Map>
void deleteCached(Map &cache) {
    for (auto &entry : cache) delete entry.second;
    cache.clear();
}

template <typename Map, typename Make>
typename Map::mapped_type lookup(Map &cache, const typename Map::key_type &info, Make make) {
    auto it = cache.find(info);
    if (it == cache.end()) it = cache.emplace(info, make(info)).first;
    return it->second;
}

} // namespace

Device::Device() {
    instance = this;
    _samplers.max_load_factor(1.0F);
    _generalBarriers.max_load_factor(1.0F);
    _textureBarriers.max_load_factor(1.0F);
    _bufferBarriers.max_load_factor(1.0F);
    addRef(); // the device keeps itself alive until it is deleted
}

void Device::flushCommands(CommandBuffer *const * /*cmdBuffs*/, uint32_t /*count*/) {}
void Device::enableAutoBarrier(bool enable) { _options.enableBarrierDeduce = enable; }

Device::~Device() {
    instance = nullptr;
    gfx::release(_cmdBuff);
    gfx::release(_queue);
    _cmdBuff = nullptr;
    _queue = nullptr;
    deleteCached(_samplers);
    deleteCached(_generalBarriers);
    deleteCached(_textureBarriers);
    deleteCached(_bufferBarriers);
}

bool Device::initialize(const DeviceInfo &info) {
    _bindingMappingInfo = info.bindingMappingInfo;
    const bool result = doInit(info);
    // A refused start keeps the objects (and the references on them) of the one before.
    if (result) {
        retain(_cmdBuff);
        retain(_queue);
    }
    return result;
}

namespace {
std::vector<Device::DestroyListener> &destroyListeners() {
    static ProcessLifetime<std::vector<Device::DestroyListener>> listeners;
    return *listeners;
}
} // namespace

void Device::addDestroyListener(DestroyListener listener) {
    auto &listeners = destroyListeners();
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void Device::destroy() {
    // A copy: a listener may register others.
    const std::vector<DestroyListener> listeners = destroyListeners();
    for (DestroyListener listener : listeners) listener();
    deleteCached(_samplers);
    deleteCached(_generalBarriers);
    deleteCached(_textureBarriers);
    deleteCached(_bufferBarriers);
    doDestroy();
}

void Device::destroyDefaultObjects() {
    // The device holds the only references on its command buffer and queue.
    if (_cmdBuff) _cmdBuff->destroy();
    gfx::release(_cmdBuff);
    _cmdBuff = nullptr;
    if (_queryPool) _queryPool->destroy();
    delete _queryPool;
    _queryPool = nullptr;
    if (_queue) _queue->destroy();
    gfx::release(_queue);
    _queue = nullptr;
}

Sampler *Device::getSampler(const SamplerInfo &info) {
    return lookup(_samplers, info, [this](const SamplerInfo &i) { return createSampler(i); });
}

GeneralBarrier *Device::getGeneralBarrier(const GeneralBarrierInfo &info) {
    return lookup(_generalBarriers, info, [this](const GeneralBarrierInfo &i) { return createGeneralBarrier(i); });
}

TextureBarrier *Device::getTextureBarrier(const TextureBarrierInfo &info) {
    return lookup(_textureBarriers, info, [this](const TextureBarrierInfo &i) { return createTextureBarrier(i); });
}

BufferBarrier *Device::getBufferBarrier(const BufferBarrierInfo &info) {
    return lookup(_bufferBarriers, info, [this](const BufferBarrierInfo &i) { return createBufferBarrier(i); });
}

Sampler *Device::createSampler(const SamplerInfo &info) { return new (std::nothrow) Sampler(info); }

GeneralBarrier *Device::createGeneralBarrier(const GeneralBarrierInfo &info) {
    return new (std::nothrow) GeneralBarrier(info);
}

TextureBarrier *Device::createTextureBarrier(const TextureBarrierInfo &info) {
    return new (std::nothrow) TextureBarrier(info);
}

BufferBarrier *Device::createBufferBarrier(const BufferBarrierInfo &info) {
    return new (std::nothrow) BufferBarrier(info);
}

Swapchain *Device::createSwapchain(const SwapchainInfo &info) {
    Swapchain *swapchain = made(createSwapchain(), info);
    if (swapchain) _swapchains.push_back(swapchain);
    return swapchain;
}

void Device::forgetSwapchain(Swapchain *swapchain) {
    std::erase(_swapchains, swapchain);
}

bool Device::hasFeature(Feature feature) const {
    const uint32_t i = toNumber(feature);
    return i < FEATURE_COUNT && _features[i];
}

FormatFeatureBit Device::getFormatFeatures(Format format) const {
    const uint32_t i = toNumber(format);
    return i < FORMAT_COUNT ? _formatFeatures[i] : FormatFeatureBit::NONE;
}

} // namespace ox::gfx
