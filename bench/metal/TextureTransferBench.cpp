// Upload and read-back of a 2048² RGBA8 texture through the Metal layer (replaceRegion, then
// getBytes), against the same operations written directly on Vulkan: one staging buffer, a
// copy into an optimal-tiling image, a copy back, each submitted and waited for.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "RawVulkan.h"
#include "layers/metal/Metal.h"

namespace {

constexpr uint32_t kTextureSize = 2048;
constexpr VkDeviceSize kBytes = VkDeviceSize{kTextureSize} * kTextureSize * 4;

std::vector<uint8_t> &pixels() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kBytes);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
        return b;
    }();
    return bytes;
}

void BM_TextureUploadReadback2048(benchmark::State &state) {
    mtl::Ref<mtl::Device> device = mtl::createSystemDefaultDevice();
    if (!device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    mtl::Ref<mtl::Texture> texture =
        device->newTexture(mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, kTextureSize, kTextureSize, false));
    std::vector<uint8_t> back(kBytes);
    mtl::Region region = mtl::Region::make2D(0, 0, kTextureSize, kTextureSize);
    for (auto _ : state) {
        texture->replaceRegion(region, 0, pixels().data(), kTextureSize * 4);
        texture->getBytes(back.data(), kTextureSize * 4, region, 0);
        benchmark::DoNotOptimize(back.data());
    }
    if (back != pixels()) state.SkipWithError("read-back differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes * 2));
}

// The same work written directly against Vulkan.
struct RawTransfer : RawVulkan {
    VkImage image{};
    VkBuffer staging{};
    VkDeviceMemory imageMemory{}, stagingMemory{};
    uint8_t *mapped{};

    bool setUp() {
        if (!init()) return false;
        VkImageCreateInfo imageInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        imageInfo.extent = {kTextureSize, kTextureSize, 1};
        imageInfo.mipLevels = imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        vkCreateImage(device, &imageInfo, nullptr, &image);
        VkBufferCreateInfo bufferInfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bufferInfo.size = kBytes;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        vkCreateBuffer(device, &bufferInfo, nullptr, &staging);
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, image, &requirements);
        imageMemory = allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, nullptr);
        vkGetBufferMemoryRequirements(device, staging, &requirements);
        stagingMemory = allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                 reinterpret_cast<void **>(&mapped));
        return imageMemory && stagingMemory && vkBindImageMemory(device, image, imageMemory, 0) == VK_SUCCESS &&
               vkBindBufferMemory(device, staging, stagingMemory, 0) == VK_SUCCESS;
    }

    void transfer(bool upload) {
        begin();
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {kTextureSize, kTextureSize, 1};
        if (upload) {
            imageBarrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            vkCmdCopyBufferToImage(cmd, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        } else {
            imageBarrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging, 1, &copy);
        }
        submitAndWait();
    }

    ~RawTransfer() {
        if (!device) return;
        vkDeviceWaitIdle(device);
        vkDestroyBuffer(device, staging, nullptr);
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, stagingMemory, nullptr);
        vkFreeMemory(device, imageMemory, nullptr);
    }
};

void BM_TextureUploadReadback2048_VulkanBaseline(benchmark::State &state) {
    RawTransfer vk;
    if (!vk.setUp()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    std::vector<uint8_t> back(kBytes);
    for (auto _ : state) {
        std::memcpy(vk.mapped, pixels().data(), kBytes);
        vk.transfer(true);
        vk.transfer(false);
        std::memcpy(back.data(), vk.mapped, kBytes);
        benchmark::DoNotOptimize(back.data());
    }
    if (back != pixels()) state.SkipWithError("read-back differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes * 2));
}

// The GPU (lavapipe: CPU threads) does the copies, so wall-clock time is what compares.
BENCHMARK(BM_TextureUploadReadback2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureUploadReadback2048_VulkanBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
