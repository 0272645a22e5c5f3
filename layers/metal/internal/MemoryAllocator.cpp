#include "layers/metal/internal/MemoryAllocator.h"

#include "base/Log.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/internal/DeviceVk.h"
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {

struct MemoryBlock {
    VkDeviceMemory memory{VK_NULL_HANDLE};
    VkDeviceSize size{0};
    uint8_t *mapped{nullptr};
    int type{-1};
    bool forImage{false};
    bool coherent{true};
    std::map<VkDeviceSize, VkDeviceSize> freeRanges; // offset → size
};

namespace {

VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

bool takeRange(MemoryBlock &block, VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize *offset) {
    for (auto it = block.freeRanges.begin(); it != block.freeRanges.end(); ++it) {
        VkDeviceSize start = alignUp(it->first, alignment);
        VkDeviceSize end = it->first + it->second;
        if (start + size > end) continue;
        VkDeviceSize rangeStart = it->first;
        block.freeRanges.erase(it);
        if (start > rangeStart) block.freeRanges.emplace(rangeStart, start - rangeStart);
        if (start + size < end) block.freeRanges.emplace(start + size, end - start - size);
        *offset = start;
        return true;
    }
    return false;
}

void giveRange(MemoryBlock &block, VkDeviceSize offset, VkDeviceSize size) {
    auto [it, inserted] = block.freeRanges.emplace(offset, size);
    if (!inserted) return;
    auto next = std::next(it);
    if (next != block.freeRanges.end() && it->first + it->second == next->first) {
        it->second += next->second;
        block.freeRanges.erase(next);
    }
    if (it != block.freeRanges.begin()) {
        auto prev = std::prev(it);
        if (prev->first + prev->second == it->first) {
            prev->second += it->second;
            block.freeRanges.erase(it);
        }
    }
}

} // namespace

MemoryAllocator::MemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device) : _device(device) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &_properties);
}

MemoryAllocator::~MemoryAllocator() {
    for (auto &block : _blocks) vkFreeMemory(_device, block->memory, nullptr);
}

int MemoryAllocator::findMemoryType(uint32_t typeBits, MemoryUse use) const {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred[3] = {};
    switch (use) {
    case MemoryUse::DeviceLocal:
        preferred[0] = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case MemoryUse::HostShared:
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    case MemoryUse::HostCached:
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        preferred[0] = VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        preferred[1] = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    }
    for (VkMemoryPropertyFlags want : preferred) {
        for (uint32_t i = 0; i < _properties.memoryTypeCount; ++i) {
            VkMemoryPropertyFlags flags = _properties.memoryTypes[i].propertyFlags;
            if ((typeBits & (1u << i)) && (flags & required) == required && (flags & want) == want) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

bool MemoryAllocator::allocateMemory(VkDeviceSize size, int type, VkDeviceMemory *memory, uint8_t **mapped) {
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = size;
    info.memoryTypeIndex = static_cast<uint32_t>(type);
    const VkResult allocated = failureInjected(static_cast<uint32_t>(testing::FailurePoint::MemoryAllocation))
                                   ? VK_ERROR_OUT_OF_DEVICE_MEMORY
                                   : vkAllocateMemory(_device, &info, nullptr, memory);
    // Reported here, once for a run of failures: what needed the memory fails without a word.
    if (allocated != VK_SUCCESS) {
        if (_allocationFailure.starts()) {
            OX_LOGE("Metal layer: out of device memory (%llu bytes asked for): vkAllocateMemory failed: %s; what "
                    "needs new memory is left out until an allocation succeeds again",
                    static_cast<unsigned long long>(size), vkResultName(allocated));
        }
        return false;
    }
    if (_allocationFailure.ends()) OX_LOGI("Metal layer: device memory can be allocated again");
    *mapped = nullptr;
    if (_properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        void *address = nullptr;
        if (!OX_VK_CHECK(vkMapMemory, _device, *memory, 0, VK_WHOLE_SIZE, 0, &address)) {
            vkFreeMemory(_device, *memory, nullptr);
            return false;
        }
        *mapped = static_cast<uint8_t *>(address);
    }
    return true;
}

bool MemoryAllocator::allocate(const VkMemoryRequirements &requirements, MemoryUse use, bool forImage,
                               Allocation *out) {
    int type = findMemoryType(requirements.memoryTypeBits, use);
    OX_FAIL_IF(type < 0, false, "Metal layer: no Vulkan memory type fits the request");
    bool coherent = _properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::lock_guard lock(_mutex);
    if (requirements.size >= kDedicatedThreshold) {
        Allocation result;
        if (!allocateMemory(requirements.size, type, &result.memory, &result.mapped)) return false;
        result.size = requirements.size;
        result.coherent = coherent;
        ++_dedicatedCount;
        *out = result;
        return true;
    }
    auto fill = [&](MemoryBlock &block, VkDeviceSize offset) {
        out->memory = block.memory;
        out->offset = offset;
        out->size = requirements.size;
        out->mapped = block.mapped ? block.mapped + offset : nullptr;
        out->coherent = block.coherent;
        out->block = &block;
    };
    for (auto &block : _blocks) {
        VkDeviceSize offset = 0;
        if (block->type == type && block->forImage == forImage &&
            takeRange(*block, requirements.size, requirements.alignment, &offset)) {
            fill(*block, offset);
            return true;
        }
    }
    auto block = std::make_unique<MemoryBlock>();
    if (!allocateMemory(kBlockSize, type, &block->memory, &block->mapped)) return false;
    block->size = kBlockSize;
    block->type = type;
    block->forImage = forImage;
    block->coherent = coherent;
    block->freeRanges.emplace(0, kBlockSize);
    VkDeviceSize offset = 0;
    takeRange(*block, requirements.size, requirements.alignment, &offset);
    fill(*block, offset);
    _blocks.push_back(std::move(block));
    return true;
}

void MemoryAllocator::free(const Allocation &allocation) {
    if (allocation.memory == VK_NULL_HANDLE) return;
    std::lock_guard lock(_mutex);
    if (!allocation.block) {
        vkFreeMemory(_device, allocation.memory, nullptr);
        --_dedicatedCount;
        return;
    }
    giveRange(*allocation.block, allocation.offset, allocation.size);
}

size_t MemoryAllocator::vulkanAllocationCount() const {
    std::lock_guard lock(_mutex);
    return _blocks.size() + _dedicatedCount;
}

} // namespace mtl::internal
