#pragma once

#include <vulkan/vulkan.h>

#include "base/LastingFailure.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace mtl::internal {

struct MemoryBlock;

// A piece of device memory: a range of a shared block, or an allocation of its own.
struct Allocation {
    VkDeviceMemory memory{VK_NULL_HANDLE};
    VkDeviceSize offset{0};
    VkDeviceSize size{0};
    uint8_t *mapped{nullptr}; // the range's CPU address when the memory is host-visible
    bool coherent{true};
    MemoryBlock *block{nullptr}; // nullptr for a dedicated allocation
};

enum class MemoryUse { DeviceLocal, HostShared, HostCached };

// Sub-allocates buffers and images from large blocks per memory type (buffers and images in
// separate blocks, so the buffer-image granularity never matters); large requests get memory of
// their own. First fit over a free list per block, neighbours merged on free.
class MemoryAllocator {
public:
    MemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device);
    ~MemoryAllocator();

    bool allocate(const VkMemoryRequirements &requirements, MemoryUse use, bool forImage, Allocation *out);
    void free(const Allocation &allocation);
    // Vulkan allocations held: blocks plus dedicated allocations.
    size_t vulkanAllocationCount() const;

    static constexpr VkDeviceSize kBlockSize = 32ull << 20;
    static constexpr VkDeviceSize kDedicatedThreshold = 8ull << 20;

private:
    int findMemoryType(uint32_t typeBits, MemoryUse use) const;
    bool allocateMemory(VkDeviceSize size, int type, VkDeviceMemory *memory, uint8_t **mapped);

    VkDevice _device;
    VkPhysicalDeviceMemoryProperties _properties{};
    mutable std::mutex _mutex;
    std::vector<std::unique_ptr<MemoryBlock>> _blocks;
    size_t _dedicatedCount{0};
    ox::LastingFailure _allocationFailure;
};

} // namespace mtl::internal
