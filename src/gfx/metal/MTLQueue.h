#pragma once

// The queue commits command buffers on the Metal command queue; the query pool holds the ids of
// occlusion queries in slot order and the buffer their results land in.

#include "layers/metal/DispatchSemaphore.h"
#include "layers/metal/Metal.h"
#include "gfx/base/GFXQueryPool.h"
#include "gfx/base/GFXQueue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ox::gfx {

struct OXMTLGPUQueueObject {
    mtl::Ref<mtl::CommandQueue> mtlCommandQueue;
    uint32_t numDrawCalls{0};
    uint32_t numInstances{0};
    uint32_t numTriangles{0};
};

class OXMTLQueue final : public Queue {
public:
    ~OXMTLQueue() override;

    void submit(CommandBuffer *const *cmdBuffs, uint32_t count) override;
    OXMTLGPUQueueObject *gpuQueueObject() const { return _gpuQueueObject.get(); }
    mtl::CommandQueue *mtlCommandQueue() const {
        return _gpuQueueObject ? _gpuQueueObject->mtlCommandQueue.get() : nullptr;
    }

protected:
    void doInit(const QueueInfo &info) override;
    void doDestroy() override;

private:
    std::unique_ptr<OXMTLGPUQueueObject> _gpuQueueObject;
};

struct OXMTLGPUQueryPool {
    QueryType type{QueryType::OCCLUSION};
    uint32_t maxQueryObjects{0};
    bool forceWait{true};
    mtl::Ref<mtl::Buffer> visibilityResultBuffer;
    // Signalled when the command buffer that completed the pool has finished.
    std::shared_ptr<mtl::DispatchSemaphore> semaphore;
};

class OXMTLQueryPool final : public QueryPool {
public:
    ~OXMTLQueryPool() override;

    OXMTLGPUQueryPool *gpuQueryPool() const { return _gpuQueryPool.get(); }
    // Replaces the published results under the pool's lock.
    void setResults(std::unordered_map<uint32_t, uint64_t> results) {
        std::lock_guard lock(_mutex);
        _results = std::move(results);
    }
    std::vector<uint32_t> ids;

protected:
    void doInit(const QueryPoolInfo &info) override;
    void doDestroy() override;

private:
    std::unique_ptr<OXMTLGPUQueryPool> _gpuQueryPool;
};

} // namespace ox::gfx
