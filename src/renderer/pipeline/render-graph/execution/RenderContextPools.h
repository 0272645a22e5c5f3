#pragma once

// Device objects recycled frame by frame: what a frame takes from a pool goes back at the start
// of the next one and is handed out again; pools never shrink.

#include <cstdint>

#include "base/Ptr.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "renderer/pipeline/render-graph/records/RenderAllocator.h"

namespace ox::gfx {
class Device;
}

namespace ox::render {

// How many buffers and sets the pools of this process have handed out (made current): a pool has
// anything current only after one, so while the count stays no pool has since it was last
// synchronised.
uint64_t poolHandouts();

// Equally sized uniform buffers; a dynamic pool hands out a whole-range view of each buffer.
class BufferPool {
public:
    OX_RENDER_MOVE_ONLY_RECORD(BufferPool, device, bufferSize, dynamic, currentBuffers, currentBufferViews,
                               freeBuffers, freeBufferViews);
    explicit BufferPool(const allocator_type &alloc);
    BufferPool(gfx::Device *device, uint32_t bufferSize, bool dynamic, const allocator_type &alloc);

    // Sizes buffers created from now on; buffers already pooled keep theirs.
    void init(gfx::Device *device, uint32_t bufferSize, bool dynamic);
    gfx::Buffer *allocateBuffer();
    void syncResources();
    // A buffer (with its view, for a dynamic pool) taken out of the pool for a holder that keeps
    // it across frames, and given back to the free list when the holder lets it go.
    struct Taken {
        IntrusivePtr<gfx::Buffer> buffer;
        IntrusivePtr<gfx::Buffer> view;
        gfx::Buffer *bound() const { return view ? view.get() : buffer.get(); }
    };
    Taken take();
    void giveBack(Taken taken);

    gfx::Device *device{nullptr};
    uint32_t bufferSize{0};
    bool dynamic{false};
    PmrVector<IntrusivePtr<gfx::Buffer>> currentBuffers;
    PmrVector<IntrusivePtr<gfx::Buffer>> currentBufferViews;
    PmrVector<IntrusivePtr<gfx::Buffer>> freeBuffers;
    PmrVector<IntrusivePtr<gfx::Buffer>> freeBufferViews;

private:
    void ensureFree(); // a free buffer (and view) to hand out, made when none is left
};

// One uniform block of a pass or phase: its bytes as assembled on the CPU, and its buffers.
struct UniformBlockResource {
    OX_RENDER_MOVE_ONLY_RECORD(UniformBlockResource, cpuBuffer, bufferPool);
    explicit UniformBlockResource(const allocator_type &alloc) : cpuBuffer(alloc), bufferPool(alloc) {}

    // Resizes the CPU bytes (kept bytes stay, new ones are zero) and sizes the pool.
    void init(gfx::Device *device, uint32_t size, bool dynamic);
    // A pooled buffer holding the whole CPU copy; the view of it for a dynamic pool.
    gfx::Buffer *createFromCpuBuffer();

    PmrVector<uint8_t> cpuBuffer;
    BufferPool bufferPool;
};

class DescriptorSetPool {
public:
    OX_RENDER_MOVE_ONLY_RECORD(DescriptorSetPool, device, setLayout, currentDescriptorSets, freeDescriptorSets);
    explicit DescriptorSetPool(const allocator_type &alloc) : currentDescriptorSets(alloc), freeDescriptorSets(alloc) {}
    DescriptorSetPool(gfx::Device *device, IntrusivePtr<gfx::DescriptorSetLayout> setLayout,
                      const allocator_type &alloc);

    // Takes over the layout; sets already pooled keep the layout they were made with.
    void init(gfx::Device *device, IntrusivePtr<gfx::DescriptorSetLayout> setLayout);
    gfx::DescriptorSet *allocateDescriptorSet();
    void syncDescriptorSets();
    // A set taken out of the pool for a holder that keeps it across frames; given back to the
    // free list when the holder lets it go.
    IntrusivePtr<gfx::DescriptorSet> take();
    void giveBack(IntrusivePtr<gfx::DescriptorSet> set);
    // The last set handed out since the last synchronisation; null when none was.
    gfx::DescriptorSet *getCurrentDescriptorSet() const;

    gfx::Device *device{nullptr};
    IntrusivePtr<gfx::DescriptorSetLayout> setLayout;
    PmrVector<IntrusivePtr<gfx::DescriptorSet>> currentDescriptorSets;
    PmrVector<IntrusivePtr<gfx::DescriptorSet>> freeDescriptorSets;

private:
    void ensureFree();
};

using UniformBlockMap = PmrUnorderedMap<uint32_t, UniformBlockResource>;

struct ProgramResource {
    OX_RENDER_MOVE_ONLY_RECORD(ProgramResource, uniformBuffers, descriptorSetPool);
    explicit ProgramResource(const allocator_type &alloc) : uniformBuffers(alloc), descriptorSetPool(alloc) {}
    void syncResources();

    UniformBlockMap uniformBuffers;
    DescriptorSetPool descriptorSetPool;
};

// The pools of one layout-graph vertex (a render stage or phase).
struct LayoutGraphNodeResource {
    OX_RENDER_MOVE_ONLY_RECORD(LayoutGraphNodeResource, uniformBuffers, descriptorSetPool, programResources);
    explicit LayoutGraphNodeResource(const allocator_type &alloc)
    : uniformBuffers(alloc), descriptorSetPool(alloc), programResources(alloc) {}
    void syncResources();

    UniformBlockMap uniformBuffers;
    DescriptorSetPool descriptorSetPool;
    PmrMap<PmrString, ProgramResource> programResources;
};

} // namespace ox::render
