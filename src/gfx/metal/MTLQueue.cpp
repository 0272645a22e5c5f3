#include "gfx/metal/MTLQueue.h"

#include "base/Log.h"
#include "gfx/metal/MTLCommandBuffer.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"

#include <new>

namespace ox::gfx {

OXMTLQueue::~OXMTLQueue() { destroy(); }

void OXMTLQueue::doInit(const QueueInfo & /*info*/) {
    _gpuQueueObject.reset(new (std::nothrow) OXMTLGPUQueueObject());
    OXMTLDevice *device = OXMTLDevice::getInstance();
    OX_FAIL_IF(!_gpuQueueObject || !device || !device->mtlDevice(), ,
               "OXMTLQueue: no Metal device to make a command queue with.");
    _gpuQueueObject->mtlCommandQueue = device->mtlDevice()->newCommandQueue();
    if (!_gpuQueueObject->mtlCommandQueue) OX_LOGE("OXMTLQueue: the Metal device gave no command queue.");
}

void OXMTLQueue::submit(CommandBuffer *const *cmdBuffs, uint32_t count) {
    if (!_gpuQueueObject || !cmdBuffs) return;
    for (uint32_t i = 0; i < count; ++i) {
        auto *cmdBuff = static_cast<OXMTLCommandBuffer *>(cmdBuffs[i]);
        if (!cmdBuff) continue;
        _gpuQueueObject->numDrawCalls += cmdBuff->getNumDrawCalls();
        _gpuQueueObject->numInstances += cmdBuff->getNumInstances();
        _gpuQueueObject->numTriangles += cmdBuff->getNumTris();
        cmdBuff->commit();
        cmdBuff->afterCommit();
    }
}

void OXMTLQueue::doDestroy() {
    if (_gpuQueueObject && _gpuQueueObject->mtlCommandQueue) {
        OXMTLGPUGarbageCollectionPool::getInstance()->collect(
            [queue = std::move(_gpuQueueObject->mtlCommandQueue)]() mutable { queue = nullptr; });
    }
    _gpuQueueObject.reset();
}

OXMTLQueryPool::~OXMTLQueryPool() { destroy(); }

void OXMTLQueryPool::doInit(const QueryPoolInfo &info) {
    _gpuQueryPool.reset(new (std::nothrow) OXMTLGPUQueryPool());
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (!_gpuQueryPool || !device || !device->mtlDevice()) return;
    _gpuQueryPool->type = info.type;
    _gpuQueryPool->maxQueryObjects = info.maxQueryObjects;
    _gpuQueryPool->forceWait = info.forceWait;
    if (info.maxQueryObjects > 0) {
        _gpuQueryPool->visibilityResultBuffer =
            device->mtlDevice()->newBuffer(uint64_t{info.maxQueryObjects} * sizeof(uint64_t), mtl::ResourceOptions{0});
    }
    _gpuQueryPool->semaphore = std::make_shared<mtl::DispatchSemaphore>(1);
}

void OXMTLQueryPool::doDestroy() {
    if (_gpuQueryPool && _gpuQueryPool->visibilityResultBuffer) {
        OXMTLGPUGarbageCollectionPool::getInstance()->collect(
            [buffer = std::move(_gpuQueryPool->visibilityResultBuffer)]() mutable { buffer = nullptr; });
    }
    // A completion still pending holds its own reference to the semaphore.
    _gpuQueryPool.reset();
    ids.clear();
}

} // namespace ox::gfx
