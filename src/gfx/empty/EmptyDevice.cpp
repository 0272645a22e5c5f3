#include "gfx/empty/EmptyDevice.h"

#include <chrono>
#include <new>
#include <thread>

#include "base/Log.h"
#include "gfx/empty/EmptyObjects.h"

namespace ox::gfx {

EmptyDevice *EmptyDevice::instance = nullptr;

EmptyDevice::EmptyDevice() { instance = this; }

EmptyDevice::~EmptyDevice() {
    // A device deleted without destroy() still frees its default objects.
    if (_cmdBuff || _queryPool || _queue) doDestroy();
    instance = nullptr;
}

bool EmptyDevice::doInit(const DeviceInfo & /*info*/) {
    _queue = createQueue(QueueInfo{QueueType::GRAPHICS});
    _queryPool = createQueryPool(QueryPoolInfo{QueryType::OCCLUSION, 32767, true});
    CommandBufferInfo cmdBuffInfo{_queue, CommandBufferType::PRIMARY};
    _cmdBuff = createCommandBuffer(cmdBuffInfo, false);
    if (_cmdBuff) _cmdBuff->initialize(cmdBuffInfo);

    // Every format claims every feature, except the unknown one.
    _formatFeatures.fill(static_cast<FormatFeatureBit>(0xFFFFFFFFU));
    _formatFeatures[toNumber(Format::UNKNOWN)] = FormatFeatureBit::NONE;

    OX_LOGI("Empty device initialized.");
    return true;
}

void EmptyDevice::doDestroy() { destroyDefaultObjects(); }

void EmptyDevice::run(call::present) { std::this_thread::sleep_for(std::chrono::milliseconds(16)); }

#define OX_EMPTY_DEVICE_CALL(name, label, runs, agent, base, ...) OX_EMPTY_DEVICE_CALL_##base(name, __VA_ARGS__)
#define OX_EMPTY_DEVICE_CALL_ABSTRACT(name, ...)                                                                       \
    void EmptyDevice::name(OX_GFX_PARAMS(__VA_ARGS__)) { run(call::name{} OX_GFX_THEN_ARGS(__VA_ARGS__)); }
#define OX_EMPTY_DEVICE_CALL_DEFAULT(name, ...)
OX_GFX_DEVICE_CALLS(OX_EMPTY_DEVICE_CALL)
#undef OX_EMPTY_DEVICE_CALL
#undef OX_EMPTY_DEVICE_CALL_ABSTRACT
#undef OX_EMPTY_DEVICE_CALL_DEFAULT

CommandBuffer *EmptyDevice::createCommandBuffer(const CommandBufferInfo & /*info*/, bool /*hasAgent*/) {
    return new (std::nothrow) EmptyCommandBuffer();
}

#define OX_EMPTY_FACTORY(Base)                                                 \
    Base *EmptyDevice::create##Base() { return new (std::nothrow) Empty##Base(); }
OX_GFX_DEVICE_OBJECTS(OX_EMPTY_FACTORY)
#undef OX_EMPTY_FACTORY

} // namespace ox::gfx
