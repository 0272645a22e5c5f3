#pragma once
// The instanced buffers a stage draws this camera: each already merged many sub-models that
// share a pass, and draws one instanced call per item.

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"

namespace ox {
namespace gfx {
class CommandBuffer;
class DescriptorSet;
class Device;
class RenderPass;
} // namespace gfx
namespace pipeline {

class InstancedBuffer;

class RenderInstancedQueue final : public RefCounted {
public:
    // Queued buffers are held until the next clear: a pass may drop its buffer in between.
    struct ByAddress {
        bool operator()(const IntrusivePtr<InstancedBuffer> &a, const IntrusivePtr<InstancedBuffer> &b) const {
            return std::less<const InstancedBuffer *>{}(a.get(), b.get());
        }
    };
    using BufferSet = std::set<IntrusivePtr<InstancedBuffer>, ByAddress>;

    RenderInstancedQueue();
    ~RenderInstancedQueue() override;
    RenderInstancedQueue(const RenderInstancedQueue &) = delete;
    RenderInstancedQueue &operator=(const RenderInstancedQueue &) = delete;

    // Clears every queued buffer and forgets them.
    void clear();
    // A buffer already queued is not added again.
    void add(InstancedBuffer *instancedBuffer);
    // Opaque before blended, then by the buffer's sort hash, then shader.
    void sort();
    void uploadBuffers(gfx::CommandBuffer *cmdBuffer) const;
    // With a descriptor set, binds it at the global set with `offset` before each item; the
    // dynamic offsets, when given, replace each buffer's own for the local set.
    void recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuffer,
                             gfx::DescriptorSet *ds = nullptr, uint32_t offset = 0,
                             const std::vector<uint32_t> *dynamicOffsets = nullptr);

    bool empty() const { return _queues.empty(); }
    const BufferSet &getQueue() const { return _queues; }

private:
    BufferSet _queues;
    std::vector<InstancedBuffer *> _renderQueues;
};

} // namespace pipeline
} // namespace ox
