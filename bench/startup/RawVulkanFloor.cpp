// The graphics baseline of the start-up benchmark: the least a program needs to show one frame
// through Vulkan on an SDL window of the program's size. It creates the instance, picks the first
// device with a queue that draws and presents, creates the device and a swapchain, clears one
// image, presents it and says so on standard output.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// What the program made; each handle is destroyed when set.
struct Floor {
    SDL_Window *window{nullptr};
    VkInstance instance{VK_NULL_HANDLE};
    VkSurfaceKHR surface{VK_NULL_HANDLE};
    VkPhysicalDevice physical{VK_NULL_HANDLE};
    uint32_t family{0};
    VkDevice device{VK_NULL_HANDLE};
    VkQueue queue{VK_NULL_HANDLE};
    VkSwapchainKHR swapchain{VK_NULL_HANDLE};
    VkCommandPool pool{VK_NULL_HANDLE};
    VkSemaphore acquired{VK_NULL_HANDLE};
    VkSemaphore rendered{VK_NULL_HANDLE};

    ~Floor() {
        if (device) {
            vkDeviceWaitIdle(device);
            if (rendered) vkDestroySemaphore(device, rendered, nullptr);
            if (acquired) vkDestroySemaphore(device, acquired, nullptr);
            if (pool) vkDestroyCommandPool(device, pool, nullptr);
            if (swapchain) vkDestroySwapchainKHR(device, swapchain, nullptr);
            vkDestroyDevice(device, nullptr);
        }
        if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
        if (instance) vkDestroyInstance(instance, nullptr);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

bool fail(const char *what) {
    std::fprintf(stderr, "raw Vulkan floor: %s\n", what);
    return false;
}

bool createInstance(Floor &f) {
    unsigned count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(f.window, &count, nullptr)) return fail("no surface extensions");
    std::vector<const char *> extensions(count);
    SDL_Vulkan_GetInstanceExtensions(f.window, &count, extensions.data());
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "raw Vulkan floor";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = count;
    info.ppEnabledExtensionNames = extensions.data();
    if (vkCreateInstance(&info, nullptr, &f.instance) != VK_SUCCESS) return fail("no instance");
    if (!SDL_Vulkan_CreateSurface(f.window, f.instance, &f.surface)) return fail("no surface");
    return true;
}

bool pickDevice(Floor &f) {
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(f.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(f.instance, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
        std::vector<VkQueueFamilyProperties> properties(families);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, properties.data());
        for (uint32_t i = 0; i < families; ++i) {
            VkBool32 presents = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(device, i, f.surface, &presents);
            if ((properties[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && presents) {
                f.physical = device;
                f.family = i;
                return true;
            }
        }
    }
    return fail("no device presents to the window");
}

bool createDevice(Floor &f) {
    const float priority = 1.0F;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = f.family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    const char *swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &swapchainExtension;
    if (vkCreateDevice(f.physical, &info, nullptr, &f.device) != VK_SUCCESS) return fail("no device");
    vkGetDeviceQueue(f.device, f.family, 0, &f.queue);
    return true;
}

bool createSwapchain(Floor &f) {
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(f.physical, f.surface, &caps);
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(f.physical, f.surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(f.physical, f.surface, &count, formats.data());
    if (formats.empty() || !(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) {
        return fail("the surface cannot be cleared");
    }
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = f.surface;
    info.minImageCount = caps.minImageCount + 1;
    if (caps.maxImageCount != 0 && info.minImageCount > caps.maxImageCount) info.minImageCount = caps.maxImageCount;
    info.imageFormat = formats[0].format;
    info.imageColorSpace = formats[0].colorSpace;
    info.imageExtent = caps.currentExtent.width != UINT32_MAX ? caps.currentExtent : VkExtent2D{WIDTH, HEIGHT};
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    if (vkCreateSwapchainKHR(f.device, &info, nullptr, &f.swapchain) != VK_SUCCESS) return fail("no swapchain");
    return true;
}

VkImageMemoryBarrier transition(VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? 0 : VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? VK_ACCESS_TRANSFER_WRITE_BIT : 0;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

bool presentClearedFrame(Floor &f) {
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.queueFamilyIndex = f.family;
    if (vkCreateSemaphore(f.device, &semaphore, nullptr, &f.acquired) != VK_SUCCESS ||
        vkCreateSemaphore(f.device, &semaphore, nullptr, &f.rendered) != VK_SUCCESS ||
        vkCreateCommandPool(f.device, &poolInfo, nullptr, &f.pool) != VK_SUCCESS) {
        return fail("no semaphores or command pool");
    }
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(f.device, f.swapchain, &count, nullptr);
    std::vector<VkImage> images(count);
    vkGetSwapchainImagesKHR(f.device, f.swapchain, &count, images.data());
    uint32_t index = 0;
    if (vkAcquireNextImageKHR(f.device, f.swapchain, UINT64_MAX, f.acquired, VK_NULL_HANDLE, &index) != VK_SUCCESS) {
        return fail("no image to draw");
    }
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = f.pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(f.device, &allocate, &cmd);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    const VkImageMemoryBarrier toClear =
        transition(images[index], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                         1, &toClear);
    const VkClearColorValue color{{0.1F, 0.2F, 0.3F, 1.0F}};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cmd, images[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
    const VkImageMemoryBarrier toPresent =
        transition(images[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &toPresent);
    vkEndCommandBuffer(cmd);

    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &f.acquired;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &f.rendered;
    if (vkQueueSubmit(f.queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS) return fail("the clear was not submitted");
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &f.rendered;
    present.swapchainCount = 1;
    present.pSwapchains = &f.swapchain;
    present.pImageIndices = &index;
    if (vkQueuePresentKHR(f.queue, &present) != VK_SUCCESS) return fail("the frame was not presented");
    return true;
}

} // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "raw Vulkan floor: %s\n", SDL_GetError());
        return 1;
    }
    Floor f;
    f.window = SDL_CreateWindow("raw Vulkan floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH, HEIGHT,
                                SDL_WINDOW_VULKAN);
    if (!f.window) return fail("no window") ? 0 : 1;
    if (!createInstance(f) || !pickDevice(f) || !createDevice(f) || !createSwapchain(f) || !presentClearedFrame(f)) {
        return 1;
    }
    std::printf("first frame presented\n");
    std::fflush(stdout);
    return 0;
}
