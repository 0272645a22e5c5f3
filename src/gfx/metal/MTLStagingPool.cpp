#include "gfx/metal/MTLStagingPool.h"

#include "base/Log.h"

#include <limits>

namespace ox::gfx {

namespace {
uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }
} // namespace

OXMTLStagingAllocation OXMTLGPUStagingPool::allocate(uint32_t size, uint32_t alignment) {
    const uint64_t align = alignment == 0 ? 1 : alignment;
    for (Entry &entry : _entries) {
        const uint64_t start = roundUp(entry.currentOffset, align);
        if (start + size <= entry.mtlBuffer->length()) {
            entry.currentOffset = static_cast<uint32_t>(start + size);
            return {entry.mtlBuffer.get(), entry.mapped + start, static_cast<uint32_t>(start)};
        }
    }
    const uint64_t length = roundUp(size == 0 ? 1 : size, BUFFER_GRANULARITY);
    OX_FAIL_IF(length > std::numeric_limits<uint32_t>::max(), {}, "Staging buffer of %llu bytes is beyond 4 GiB",
               static_cast<unsigned long long>(length));
    // The Metal layer reports a buffer it cannot make.
    mtl::Ref<mtl::Buffer> buffer = _device->newBuffer(length, mtl::ResourceStorageModeShared);
    if (!buffer || buffer->contents() == nullptr) return {};
    auto *mapped = static_cast<uint8_t *>(buffer->contents());
    _entries.push_back({buffer, mapped, size});
    return {buffer.get(), mapped, 0};
}

void OXMTLGPUStagingPool::reset() {
    for (Entry &entry : _entries) entry.currentOffset = 0;
}

void OXMTLGPUStagingPool::shrinkSize() {
    uint64_t kept = 0;
    size_t i = 0;
    while (i < _entries.size() && _entries.size() >= 2 && kept < KEEP_SIZE) {
        kept += _entries[i].mtlBuffer->length();
        ++i;
    }
    while (i < _entries.size() && _entries.size() >= 2) {
        if (_entries[i].currentOffset == 0) {
            _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

} // namespace ox::gfx
