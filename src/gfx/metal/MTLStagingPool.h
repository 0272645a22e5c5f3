#pragma once

// Upload memory for one frame in flight: offsets bumped through large shared buffers, reset
// when the frame's GPU work has completed.

#include "layers/metal/Metal.h"

#include <cstdint>
#include <vector>

namespace ox::gfx {

struct OXMTLStagingAllocation {
    mtl::Buffer *mtlBuffer{nullptr}; // null when the allocation failed
    uint8_t *mapped{nullptr};       // CPU address of the first allocated byte
    uint32_t offset{0};             // within mtlBuffer
};

class OXMTLGPUStagingPool {
public:
    static constexpr uint64_t BUFFER_GRANULARITY = 1U << 20;
    // Buffers up to this total are kept across frames.
    static constexpr uint64_t KEEP_SIZE = 16U << 20;

    explicit OXMTLGPUStagingPool(mtl::Device *device) : _device(device) {}

    // alignment 0 counts as 1. A failed allocation is logged and has no buffer.
    OXMTLStagingAllocation allocate(uint32_t size, uint32_t alignment = 1);
    void reset();
    // Releases unused buffers beyond the leading ones that together reach KEEP_SIZE; never the last.
    void shrinkSize();

    struct Entry {
        mtl::Ref<mtl::Buffer> mtlBuffer;
        uint8_t *mapped{nullptr};
        uint32_t currentOffset{0};
    };
    const std::vector<Entry> &entries() const { return _entries; }

private:
    mtl::Device *_device;
    std::vector<Entry> _entries;
};

} // namespace ox::gfx
