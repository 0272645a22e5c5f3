#include "base/LastingFailure.h"
#include "base/Log.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/internal/CommandsVk.h"
#include "layers/metal/internal/LayerVk.h"
#include "layers/metal/internal/ResourcesVk.h"
#include "layers/metal/internal/WindowSurfaceVk.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {
namespace {

struct ImageCounters {
    std::atomic<uint64_t> acquired{0};
    std::atomic<uint64_t> presented{0};
};
ImageCounters &imageCounts() {
    static ImageCounters counters;
    return counters;
}

constexpr uint64_t kAcquireTimeoutNs = 1'000'000'000; // Metal's nextDrawable waits up to a second

void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.srcStageMask = barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(cmd, &dependency);
}

// One swapchain with its images' textures and semaphores; drawables in flight keep it alive
// after the layer replaced it (on a resize).
struct Swapchain {
    Ref<DeviceVk> device;
    VkSwapchainKHR handle{VK_NULL_HANDLE};
    VkExtent2D extent{};
    PixelFormat format{PixelFormat::BGRA8Unorm};
    std::vector<Ref<TextureVk>> textures;
    std::vector<VkSemaphore> acquired; // one more than images, used in turn
    std::vector<VkSemaphore> rendered; // one per image, signalled by the presenting command buffer
    size_t nextAcquire{0};

    ~Swapchain() {
        VkDevice d = device->vkDevice();
        device->waitIdle();
        textures.clear();
        for (VkSemaphore s : acquired) vkDestroySemaphore(d, s, nullptr);
        for (VkSemaphore s : rendered) vkDestroySemaphore(d, s, nullptr);
        if (handle) vkDestroySwapchainKHR(d, handle, nullptr);
    }
};

class WindowDrawable final : public DrawableVk {
public:
    WindowDrawable(ca::MetalLayer *layer, std::shared_ptr<Swapchain> chain, uint32_t index)
        : _layer(layer), _chain(std::move(chain)), _index(index) {}
    Texture *texture() const override { return _chain->textures[_index].get(); }
    ca::MetalLayer *layer() const override { return _layer.get(); }

    // The presenting command buffer moves the image to the present layout last, signals the
    // image's semaphore, and the present is queued right behind its submission.
    // A drawable dropped without a present still goes to the display (with what it holds):
    // Vulkan gives an acquired image back only by presenting it, and a window whose images were
    // all kept back would give no drawable again.
    ~WindowDrawable() override {
        if (_presented) return;
        auto *device = static_cast<DeviceVk *>(_chain->textures[_index]->device());
        Ref<CommandBufferVk> cb(new (std::nothrow) CommandBufferVk(device, nullptr));
        if (!cb || !cb->vk()) return;
        present(*cb);
        // The swapchain goes, if this was its last user, on the completion thread rather than
        // under the submission lock the present runs in.
        cb->addCompletedHandler([chain = _chain](CommandBuffer &) {});
        cb->commit();
    }

    void present(CommandBufferVk &commandBuffer) override {
        _presented = true;
        VkImage image = _chain->textures[_index]->vkImage();
        commandBuffer.addFinalCommands([image](VkCommandBuffer cmd) {
            imageBarrier(cmd, image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        });
        VkSemaphore rendered = _chain->rendered[_index];
        commandBuffer.addSignalSemaphore(rendered);
        std::shared_ptr<Swapchain> chain = _chain;
        uint32_t index = _index;
        commandBuffer.addAfterSubmit([chain, index, rendered](bool submitted) {
            if (!submitted) return;
            VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
            info.waitSemaphoreCount = 1;
            info.pWaitSemaphores = &rendered;
            info.swapchainCount = 1;
            info.pSwapchains = &chain->handle;
            info.pImageIndices = &index;
            // Runs under the device's submission lock, which also guards the queue here.
            VkResult result = vkQueuePresentKHR(chain->device->vkQueue(), &info);
            imageCounts().presented.fetch_add(1, std::memory_order_relaxed);
            if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR && result != VK_ERROR_OUT_OF_DATE_KHR) {
                logVkFailure("vkQueuePresentKHR", result);
            }
        });
    }

private:
    Ref<ca::MetalLayer> _layer;
    std::shared_ptr<Swapchain> _chain;
    uint32_t _index;
    bool _presented{false};
};

class WindowLayer final : public ca::MetalLayer {
public:
    WindowLayer(DeviceVk *device, SDL_Window *window, VkSurfaceKHR surface)
        : _device(device), _window(window), _surface(surface) {}
    ~WindowLayer() override {
        _chain.reset();
        vkDestroySurfaceKHR(_device->vkInstance(), _surface, nullptr);
    }

    Device *device() const override { return _device.get(); }
    PixelFormat pixelFormat() const override { return _format; }
    void setPixelFormat(PixelFormat format) override {
        if (!layerFormatAllowed(format)) return;
        std::lock_guard lock(_mutex);
        _format = format;
    }
    Size drawableSize() const override {
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(_window, &width, &height);
        return {static_cast<NSUInteger>(std::max(width, 0)), static_cast<NSUInteger>(std::max(height, 0)), 1};
    }
    // The drawable size follows the window here.
    void setDrawableSize(Size) override {}
    bool framebufferOnly() const override { return _framebufferOnly; }
    void setFramebufferOnly(bool only) override { _framebufferOnly = only; }
    bool displaySyncEnabled() const override { return _displaySync; }
    void setDisplaySyncEnabled(bool enabled) override { _displaySync = enabled; }
    bool presentsWithTransaction() const override { return false; }
    void setPresentsWithTransaction(bool) override {}
    std::vector<uint8_t> presentedPixels() override { return {}; }
    bool writePresentedPNG(const std::string &) override { return false; }

    Ref<ca::MetalDrawable> nextDrawable() override {
        std::lock_guard lock(_mutex);
        // A minimised or hidden window shows nothing: no drawable, at once.
        if (SDL_GetWindowFlags(_window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return nullptr;
        Size size = drawableSize();
        if (size.width == 0 || size.height == 0) return nullptr;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!_chain || _chain->extent.width != size.width || _chain->extent.height != size.height ||
                _chain->format != _format || _chainVsync != _displaySync) {
                if (!recreate({static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)})) return nullptr;
            }
            VkSemaphore acquired = _chain->acquired[_chain->nextAcquire++ % _chain->acquired.size()];
            uint32_t index = 0;
            VkResult result = surfaceLostInjected()
                                  ? VK_ERROR_SURFACE_LOST_KHR
                                  : vkAcquireNextImageKHR(_device->vkDevice(), _chain->handle, kAcquireTimeoutNs,
                                                          acquired, VK_NULL_HANDLE, &index);
            if (result == VK_ERROR_OUT_OF_DATE_KHR) {
                _chain.reset();
                continue;
            }
            if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
                // A window that is hidden or busy gives none for a while: a warning, not an error.
                if (_noDrawables.starts()) {
                    OX_LOGW("Metal layer: no drawable from the window: vkAcquireNextImageKHR gave %s",
                            vkResultName(result));
                }
                return nullptr;
            }
            imageCounts().acquired.fetch_add(1, std::memory_order_relaxed);
            // The image comes back from the display: into the general layout once it is free.
            Ref<CommandBufferVk> cb(new (std::nothrow) CommandBufferVk(_device.get(), nullptr));
            if (!cb || !cb->vk()) return nullptr;
            imageBarrier(cb->vk(), _chain->textures[index]->vkImage(), VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_GENERAL);
            cb->addWaitSemaphore(acquired);
            cb->commit();
            if (_noDrawables.ends()) OX_LOGI("Metal layer: the window gives drawables again");
            return Ref<ca::MetalDrawable>(new (std::nothrow) WindowDrawable(this, _chain, index));
        }
        return nullptr;
    }

private:
    static bool surfaceLostInjected() {
        return failureInjected(static_cast<uint32_t>(testing::FailurePoint::SurfaceLost));
    }

    // A window whose swapchain cannot be made stays so until it changes: reported once, not on
    // every frame that asks for a drawable.
    bool recreate(VkExtent2D extent) {
        VkSurfaceCapabilitiesKHR caps;
        const VkResult read = surfaceLostInjected() ? VK_ERROR_SURFACE_LOST_KHR
                                                    : vkGetPhysicalDeviceSurfaceCapabilitiesKHR(
                                                          _device->vkPhysicalDevice(), _surface, &caps);
        if (read != VK_SUCCESS) {
            if (_noDrawables.starts()) {
                OX_LOGE("Metal layer: the window's surface cannot be read: vkGetPhysicalDeviceSurfaceCapabilitiesKHR "
                        "failed: %s",
                        vkResultName(read));
            }
            return false;
        }
        if (caps.currentExtent.width != UINT32_MAX) extent = caps.currentExtent;
        if (extent.width == 0 || extent.height == 0) return false;
        auto chain = std::make_shared<Swapchain>();
        chain->device = _device;
        chain->extent = extent;
        chain->format = _format;
        const FormatInfo *format = formatInfo(_format);
        const std::vector<VkPresentModeKHR> modes = OX_VK_ENUMERATE(
            VkPresentModeKHR, vkGetPhysicalDeviceSurfacePresentModesKHR, _device->vkPhysicalDevice(), _surface);
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        if (!_displaySync) {
            for (VkPresentModeKHR m : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}) {
                if (std::find(modes.begin(), modes.end(), m) != modes.end()) {
                    mode = m;
                    break;
                }
            }
        }
        VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        if (!_framebufferOnly) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        usage &= caps.supportedUsageFlags;
        VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        info.surface = _surface;
        info.minImageCount = std::max(caps.minImageCount, 3u);
        if (caps.maxImageCount) info.minImageCount = std::min(info.minImageCount, caps.maxImageCount);
        info.imageFormat = format->vkFormat;
        info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        info.imageExtent = extent;
        info.imageArrayLayers = 1;
        info.imageUsage = usage;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        info.presentMode = mode;
        info.clipped = VK_TRUE;
        info.oldSwapchain = _chain ? _chain->handle : VK_NULL_HANDLE;
        const VkResult made = failureInjected(static_cast<uint32_t>(testing::FailurePoint::SwapchainCreation))
                                  ? VK_ERROR_INITIALIZATION_FAILED
                                  : vkCreateSwapchainKHR(_device->vkDevice(), &info, nullptr, &chain->handle);
        if (made != VK_SUCCESS) {
            if (_noDrawables.starts()) {
                OX_LOGE("Metal layer: cannot create a swapchain of %ux%u: vkCreateSwapchainKHR failed: %s",
                        extent.width, extent.height, vkResultName(made));
            }
            return false;
        }
        const std::vector<VkImage> images =
            OX_VK_ENUMERATE(VkImage, vkGetSwapchainImagesKHR, _device->vkDevice(), chain->handle);
        if (images.empty()) return false;
        const auto count = static_cast<uint32_t>(images.size());
        VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        for (uint32_t i = 0; i <= count; ++i) {
            VkSemaphore semaphore = VK_NULL_HANDLE;
            if (!OX_VK_CHECK(vkCreateSemaphore, _device->vkDevice(), &semaphoreInfo, nullptr, &semaphore)) return false;
            chain->acquired.push_back(semaphore);
            if (i == count) break;
            if (!OX_VK_CHECK(vkCreateSemaphore, _device->vkDevice(), &semaphoreInfo, nullptr, &semaphore)) return false;
            chain->rendered.push_back(semaphore);
            chain->textures.push_back(TextureVk::wrap(_device.get(), images[i], _format, extent.width, extent.height, usage));
            if (!chain->textures.back()) return false;
        }
        _chain = std::move(chain);
        _chainVsync = _displaySync;
        return true;
    }

    Ref<DeviceVk> _device;
    SDL_Window *_window;
    VkSurfaceKHR _surface;
    std::mutex _mutex;
    std::shared_ptr<Swapchain> _chain;
    PixelFormat _format{PixelFormat::BGRA8Unorm};
    bool _framebufferOnly{true}, _displaySync{true}, _chainVsync{true};
    ox::LastingFailure _noDrawables;
};

} // namespace
} // namespace mtl::internal

namespace mtl::testing {

WindowImageCounts windowImageCounts() {
    const internal::ImageCounters &counts = internal::imageCounts();
    return {counts.acquired.load(std::memory_order_relaxed), counts.presented.load(std::memory_order_relaxed)};
}

} // namespace mtl::testing

mtl::Ref<ca::MetalLayer> ca::MetalLayer::layerForWindow(mtl::Device *device, SDL_Window *window) {
    auto *d = static_cast<mtl::internal::DeviceVk *>(device);
    OX_FAIL_IF(!d || !window || !d->swapchainsSupported(), nullptr,
               "Metal layer: no window, or the device cannot present");
    VkSurfaceKHR surface = mtl::internal::createWindowSurface(d->vkInstance(), window);
    if (!surface) return nullptr;
    VkBool32 presentable = VK_FALSE;
    if (!OX_VK_CHECK(vkGetPhysicalDeviceSurfaceSupportKHR, d->vkPhysicalDevice(), d->queueFamily(), surface,
                     &presentable) ||
        !presentable) {
        vkDestroySurfaceKHR(d->vkInstance(), surface, nullptr);
        OX_LOGE("Metal layer: the device's queue cannot present to this window");
        return nullptr;
    }
    return mtl::Ref<ca::MetalLayer>(new (std::nothrow) mtl::internal::WindowLayer(d, window, surface));
}
