#include "layers/metal/internal/DeviceVk.h"

#include "base/Log.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/internal/CommandsVk.h"
#include "layers/metal/internal/Formats.h"
#include "layers/metal/internal/ResourcesVk.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {
namespace {

// Vulkan's loader brings implicit layers that talk to the window system while devices are
// listed: Mesa's device selection layer opens its own X connection. A write into a connection
// the server has dropped raises SIGPIPE on the writing thread, which would end the program
// although the device does not depend on the display. SIGPIPE is held back on this thread
// (never for the process) while Vulkan sets up, and one raised meanwhile is taken off again:
// the writer sees EPIPE and gives up its connection.
class SigpipeHeldBack {
public:
    SigpipeHeldBack() {
        sigemptyset(&_pipe);
        sigaddset(&_pipe, SIGPIPE);
        _active = pthread_sigmask(SIG_BLOCK, &_pipe, &_previous) == 0 && !sigismember(&_previous, SIGPIPE);
        if (_active) {
            sigset_t pending;
            // One already pending (sent to the whole process) is left for the program.
            _active = sigpending(&pending) == 0 && !sigismember(&pending, SIGPIPE);
        }
    }
    ~SigpipeHeldBack() {
        if (_active) {
            sigset_t pending;
            if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
                const timespec now{0, 0};
                if (sigtimedwait(&_pipe, nullptr, &now) == SIGPIPE) {
                    OX_LOGW("Metal layer: a window system connection closed while Vulkan set up");
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
    }
    SigpipeHeldBack(const SigpipeHeldBack &) = delete;
    SigpipeHeldBack &operator=(const SigpipeHeldBack &) = delete;

private:
    sigset_t _pipe{};
    sigset_t _previous{};
    bool _active{false};
};

constexpr uint64_t kWaitSliceNs = 100'000'000; // the completion thread re-checks for device loss this often

bool hasExtension(const std::vector<VkExtensionProperties> &extensions, const char *name) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const VkExtensionProperties &e) { return std::strcmp(e.extensionName, name) == 0; });
}

std::vector<VkExtensionProperties> deviceExtensions(VkPhysicalDevice device) {
    return OX_VK_ENUMERATE(VkExtensionProperties, vkEnumerateDeviceExtensionProperties, device, nullptr);
}

// Lower is preferred: a GPU before a virtual device before the CPU driver.
int typeRank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 4;
    default: return 3;
    }
}

int graphicsComputeFamily(VkPhysicalDevice device) {
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    for (uint32_t i = 0; i < count; ++i) {
        constexpr VkQueueFlags kNeeded = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
        if ((families[i].queueFlags & kNeeded) == kNeeded) return static_cast<int>(i);
    }
    return -1;
}

bool usable(VkPhysicalDevice device) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &features13};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features12};
    if (properties.apiVersion < VK_API_VERSION_1_3) return false;
    vkGetPhysicalDeviceFeatures2(device, &features);
    return features13.dynamicRendering && features13.synchronization2 && features12.timelineSemaphore &&
           graphicsComputeFamily(device) >= 0 &&
           hasExtension(deviceExtensions(device), VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The device to run on; when there is none, says why (the forced choice, or what a device lacks).
VkPhysicalDevice choosePhysicalDevice(VkInstance instance) {
    const std::vector<VkPhysicalDevice> devices =
        OX_VK_ENUMERATE(VkPhysicalDevice, vkEnumeratePhysicalDevices, instance);
    const auto count = static_cast<uint32_t>(devices.size());
    if (const char *forced = std::getenv("OX_VULKAN_DEVICE"); forced && *forced) {
        // A number picks by position, anything else by a part of the device's name.
        std::string wanted = lowercase(forced);
        bool numeric = std::all_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::isdigit(c); });
        for (uint32_t i = 0; i < count; ++i) {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(devices[i], &properties);
            bool match = numeric ? wanted.size() < 4 && std::stoul(wanted) == i
                                 : lowercase(properties.deviceName).find(wanted) != std::string::npos;
            if (match && usable(devices[i])) return devices[i];
        }
        OX_LOGE("Metal layer: OX_VULKAN_DEVICE=%s names no usable Vulkan 1.3 device", forced);
        return VK_NULL_HANDLE;
    }
    VkPhysicalDevice best = VK_NULL_HANDLE;
    int bestRank = 1 << 30;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        int rank = typeRank(properties.deviceType);
        if (rank < bestRank && usable(device)) {
            best = device;
            bestRank = rank;
        }
    }
    if (!best) OX_LOGE("Metal layer: no Vulkan 1.3 device with push descriptors and a graphics+compute queue");
    return best;
}

// Process-wide test state: injected failures, validation messages, logging switches.
struct Hooks {
    static constexpr size_t POINTS = static_cast<size_t>(testing::FailurePoint::Count);
    std::atomic<bool> failures[POINTS]{};
    // The one call of a point to fail, counted from 1 since it was set (0: none), and the calls
    // counted so far.
    std::atomic<uint32_t> failingCall[POINTS]{};
    std::atomic<uint32_t> calls[POINTS]{};
    std::atomic<bool> validation{false};
    std::atomic<bool> commandLog{false};
    std::atomic<bool> pooledDescriptors{false};
    std::atomic<uint32_t> liveDevices{0};
    std::mutex mutex;
    uint32_t messages{0};
    std::string lastMessage;
};
Hooks &hooks() {
    static Hooks instance;
    return instance;
}

// What the loader and layers say while an instance is made: kept for the one report of a failed
// creation, which names its cause with them, and logged as they came when the creation succeeds.
struct CreationMessages {
    std::vector<std::string> texts;
    std::vector<bool> errors;

    void log() const {
        for (size_t i = 0; i < texts.size(); ++i) {
            OX_LOGE("Metal layer: Vulkan %s: %s", errors[i] ? "error" : "warning", texts[i].c_str());
        }
    }
    std::string joined() const {
        std::string out;
        for (const std::string &text : texts) out += (out.empty() ? "" : "; ") + text;
        return out;
    }
};

VKAPI_ATTR VkBool32 VKAPI_CALL onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT *data,
                                              void *userData) {
    const char *text = data && data->pMessage ? data->pMessage : "";
    const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    if (auto *creation = static_cast<CreationMessages *>(userData)) {
        creation->texts.emplace_back(text);
        creation->errors.push_back(error);
    } else {
        OX_LOGE("Metal layer: Vulkan %s: %s", error ? "error" : "warning", text);
    }
    std::lock_guard lock(hooks().mutex);
    ++hooks().messages;
    hooks().lastMessage = text;
    return VK_FALSE;
}

bool hasLayer(const char *name) {
    const std::vector<VkLayerProperties> layers =
        OX_VK_ENUMERATE(VkLayerProperties, vkEnumerateInstanceLayerProperties);
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties &l) { return std::strcmp(l.layerName, name) == 0; });
}

constexpr const char *kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Completion threads that let their own device go and still finish its teardown. Nothing else
// waits for them, so they are joined here: when the next device starts, and at the latest when
// the process ends. The list comes to life once the first device stands, after the Vulkan
// driver registered its own exit-time teardown, so it is torn down before that runs. Then it
// lets the completion threads finish the work already committed (a device held only by that
// work goes with it) and joins those that destroyed their device: no device is destroyed while
// the driver below it is being taken down.
class FinishingThreads {
public:
    ~FinishingThreads() {
        std::vector<std::weak_ptr<CompletionQueue>> queues;
        {
            std::lock_guard lock(_mutex);
            queues.swap(_queues);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (const std::weak_ptr<CompletionQueue> &weak : queues) {
            std::shared_ptr<CompletionQueue> queue = weak.lock();
            if (!queue) continue;
            std::unique_lock lock(queue->mutex);
            if (!queue->changed.wait_until(lock, deadline, [&] {
                    // Not done at `stop`: the thread may still be tearing its device down.
                    return queue->pending.empty() && !queue->busy;
                })) {
                OX_LOGW("Metal layer: the process ends while the GPU still works");
            }
        }
        joinAll();
        ended = true;
    }
    void watch(const std::shared_ptr<CompletionQueue> &queue) {
        std::lock_guard lock(_mutex);
        _queues.erase(std::remove_if(_queues.begin(), _queues.end(),
                                     [](const std::weak_ptr<CompletionQueue> &q) { return q.expired(); }),
                      _queues.end());
        _queues.push_back(queue);
    }
    void add(std::thread thread) {
        // A device that goes later in the process' end has nobody left to join its thread.
        if (ended) {
            thread.detach();
            return;
        }
        std::lock_guard lock(_mutex);
        _threads.push_back(std::move(thread));
    }
    void joinAll() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(_mutex);
            threads.swap(_threads);
        }
        for (std::thread &thread : threads) {
            // A completion handler that ends the process runs on one of them.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else {
                thread.join();
            }
        }
    }

    // Static storage without a destructor: still readable once the list itself was torn down.
    static inline std::atomic<bool> ended{false};

private:
    std::mutex _mutex;
    std::vector<std::thread> _threads;
    std::vector<std::weak_ptr<CompletionQueue>> _queues;
};

FinishingThreads &finishingThreads() {
    static FinishingThreads threads;
    return threads;
}

// A buffer's memory is one allocation: no longer than the driver lets one allocation be, than the
// largest heap holds, or than a buffer may be at all.
NSUInteger largestBuffer(VkPhysicalDevice device, const VkPhysicalDeviceMaintenance3Properties &maintenance3,
                         const VkPhysicalDeviceMaintenance4Properties &maintenance4) {
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(device, &memory);
    VkDeviceSize largestHeap = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i) largestHeap = std::max(largestHeap, memory.memoryHeaps[i].size);
    VkDeviceSize length = std::min(maintenance3.maxMemoryAllocationSize, largestHeap);
    // A driver without maintenance4 leaves the field 0: no bound of its own.
    if (maintenance4.maxBufferSize != 0) length = std::min(length, maintenance4.maxBufferSize);
    return static_cast<NSUInteger>(length);
}

} // namespace

bool failureInjected(uint32_t point) {
    Hooks &h = hooks();
    if (h.failures[point].load()) return true;
    const uint32_t failing = h.failingCall[point].load();
    return failing != 0 && h.calls[point].fetch_add(1) + 1 == failing;
}
bool commandLogEnabled() { return hooks().commandLog.load(); }
bool pooledDescriptorsForced() { return hooks().pooledDescriptors.load(); }

Ref<DeviceVk> DeviceVk::create() {
    OX_FAIL_IF(failureInjected(static_cast<uint32_t>(testing::FailurePoint::DeviceCreation)), nullptr,
               "Metal layer: device creation failed (injected)");
    Ref<DeviceVk> device(new (std::nothrow) DeviceVk());
    OX_FAIL_IF(!device, nullptr, "Metal layer: out of memory for the device");
    ++hooks().liveDevices;
    const SigpipeHeldBack sigpipe;
    if (!device->init()) return nullptr;
    return device;
}

bool DeviceVk::init() {
    if (!createInstance()) return false;
    _physicalDevice = choosePhysicalDevice(_instance);
    if (!_physicalDevice) return false;
    _queueFamily = static_cast<uint32_t>(graphicsComputeFamily(_physicalDevice));
    readDeviceProperties();
    if (!createLogicalDevice() || !startSubmission()) return false;
    OX_LOGI("Metal layer: running on %s (Vulkan %u.%u.%u)", _name.c_str(), VK_API_VERSION_MAJOR(_properties.apiVersion),
            VK_API_VERSION_MINOR(_properties.apiVersion), VK_API_VERSION_PATCH(_properties.apiVersion));
    return true;
}

bool DeviceVk::createInstance() {
    uint32_t loaderVersion = 0;
    const VkResult versionRead = vkEnumerateInstanceVersion(&loaderVersion);
    OX_FAIL_IF(versionRead != VK_SUCCESS || loaderVersion < VK_API_VERSION_1_3, false,
               "Metal layer: no Vulkan 1.3 loader (vkEnumerateInstanceVersion: %s, version %u.%u)",
               vkResultName(versionRead), VK_API_VERSION_MAJOR(loaderVersion), VK_API_VERSION_MINOR(loaderVersion));
    const std::vector<VkExtensionProperties> instanceExtensions =
        OX_VK_ENUMERATE(VkExtensionProperties, vkEnumerateInstanceExtensionProperties, nullptr);
    bool debugUtils = hasExtension(instanceExtensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "mireth417-desktop";
    app.apiVersion = VK_API_VERSION_1_3;
    std::vector<const char *> extensions;
    if (debugUtils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Window surfaces, for layers on a window (SDL makes the surface for whichever is in use).
    // Wayland only in a Wayland session: its client library complains on every device otherwise.
    std::vector<const char *> surfaces = {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface"};
    if (std::getenv("WAYLAND_DISPLAY")) surfaces.push_back("VK_KHR_wayland_surface");
    for (const char *surface : surfaces) {
        if (hasExtension(instanceExtensions, surface)) extensions.push_back(surface);
    }
    std::vector<const char *> layers;
    if (hooks().validation && hasLayer(kValidationLayer)) layers.push_back(kValidationLayer);
    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = onDebugMessage;
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pNext = debugUtils ? &messenger : nullptr; // also reports on instance creation itself
    instanceInfo.pApplicationInfo = &app;
    instanceInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    instanceInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    instanceInfo.ppEnabledLayerNames = layers.data();
    CreationMessages creationMessages;
    messenger.pUserData = &creationMessages;
    const VkResult instanceMade = vkCreateInstance(&instanceInfo, nullptr, &_instance);
    messenger.pUserData = nullptr;
    // The loader answers so when it finds no driver at all (none installed, or none it may load).
    OX_FAIL_IF(instanceMade == VK_ERROR_INCOMPATIBLE_DRIVER, false, "Metal layer: no Vulkan driver (%s)",
               creationMessages.texts.empty() ? "vkCreateInstance: VK_ERROR_INCOMPATIBLE_DRIVER" : creationMessages.joined().c_str());
    OX_FAIL_IF(instanceMade != VK_SUCCESS, false, "Metal layer: cannot create a Vulkan instance: vkCreateInstance failed: %s%s%s",
               vkResultName(instanceMade), creationMessages.texts.empty() ? "" : "; ", creationMessages.joined().c_str());
    creationMessages.log();
    if (debugUtils) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(_instance, "vkCreateDebugUtilsMessengerEXT"));
        // Without the messenger the layer still runs; validation messages then go unseen.
        if (create) vkSucceeded(create(_instance, &messenger, nullptr, &_messenger), "vkCreateDebugUtilsMessengerEXT");
    }
    return true;
}

void DeviceVk::readDeviceProperties() {
    VkPhysicalDeviceMaintenance4Properties maintenance4{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES};
    VkPhysicalDeviceMaintenance3Properties maintenance3{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES,
                                                        &maintenance4};
    VkPhysicalDevicePushDescriptorPropertiesKHR push{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR,
                                                     &maintenance3};
    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &push};
    vkGetPhysicalDeviceProperties2(_physicalDevice, &properties);
    _properties = properties.properties;
    _maxPushDescriptors = push.maxPushDescriptors;
    _maxBufferLength = largestBuffer(_physicalDevice, maintenance3, maintenance4);
    _name = _properties.deviceName;
}

bool DeviceVk::createLogicalDevice() {
    // Turn on what the device has of the features the layer uses; Vulkan 1.3's core set is required.
    VkPhysicalDeviceVulkan13Features available13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features available12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &available13};
    VkPhysicalDeviceFeatures2 available{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &available12};
    vkGetPhysicalDeviceFeatures2(_physicalDevice, &available);
    const VkPhysicalDeviceFeatures &a = available.features;
    VkPhysicalDeviceFeatures core{};
    core.textureCompressionBC = a.textureCompressionBC;
    core.samplerAnisotropy = a.samplerAnisotropy;
    core.shaderStorageImageWriteWithoutFormat = a.shaderStorageImageWriteWithoutFormat;
    core.fillModeNonSolid = a.fillModeNonSolid;
    core.depthClamp = a.depthClamp;
    core.depthBiasClamp = a.depthBiasClamp;
    core.independentBlend = a.independentBlend;
    core.imageCubeArray = a.imageCubeArray;
    core.occlusionQueryPrecise = a.occlusionQueryPrecise;
    // Fetches the encoder cannot bound (an indexed or indirect draw's vertices, a shader's reads of
    // its buffers) stay inside the bound range: past it they read zero or a value of the buffer,
    // never other memory.
    core.robustBufferAccess = a.robustBufferAccess;
    _features = core;
    VkPhysicalDeviceVulkan13Features enable13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    enable13.dynamicRendering = VK_TRUE;
    enable13.synchronization2 = VK_TRUE;
    // SPIR-V 1.6 modules give their workgroup size as constant ids (LocalSizeId).
    enable13.maintenance4 = available13.maintenance4;
    VkPhysicalDeviceVulkan12Features enable12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &enable13};
    enable12.timelineSemaphore = VK_TRUE;
    enable12.samplerMirrorClampToEdge = available12.samplerMirrorClampToEdge;
    _mirrorClampToEdge = available12.samplerMirrorClampToEdge;
    // Visibility result spans begin inside render passes, in pools reset from the host.
    enable12.hostQueryReset = available12.hostQueryReset;
    _hostQueryReset = available12.hostQueryReset;
    VkPhysicalDeviceFeatures2 enable{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &enable12};
    enable.features = core;

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = _queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    std::vector<const char *> deviceExtensionNames = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    _swapchains = hasExtension(deviceExtensions(_physicalDevice), VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    if (_swapchains) deviceExtensionNames.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &enable};
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<uint32_t>(deviceExtensionNames.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensionNames.data();
    OX_VK_FAIL_IF(vkCreateDevice, (_physicalDevice, &deviceInfo, nullptr, &_device), false,
                  "Metal layer: cannot create a Vulkan device on %s", _name.c_str());
    vkGetDeviceQueue(_device, _queueFamily, 0, &_queue);
    _cmdPushDescriptorSet =
        reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(vkGetDeviceProcAddr(_device, "vkCmdPushDescriptorSetKHR"));
    _allocator = std::make_unique<MemoryAllocator>(_physicalDevice, _device);
    return true;
}

bool DeviceVk::startSubmission() {
    VkSemaphoreTypeCreateInfo timelineType{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    timelineType.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &timelineType};
    OX_FAIL_IF(!_cmdPushDescriptorSet, false, "Metal layer: cannot set up submission on %s: no vkCmdPushDescriptorSetKHR",
               _name.c_str());
    OX_VK_FAIL_IF(vkCreateSemaphore, (_device, &semaphoreInfo, nullptr, &_timeline), false,
                  "Metal layer: cannot set up submission on %s", _name.c_str());
    // Earlier devices that went on their completion threads are gone before this one runs.
    finishingThreads().joinAll();
    _completion = std::make_shared<CompletionQueue>();
    finishingThreads().watch(_completion);
    _completionThread = std::thread([this, queue = _completion] { completionLoop(queue); });
    _completionThreadId = _completionThread.get_id();
    return true;
}

DeviceVk::~DeviceVk() {
    if (_completion) {
        {
            std::lock_guard lock(_completion->mutex);
            _completion->stop = true;
        }
        _completion->changed.notify_all();
        // The last command buffer may let the device go from the completion thread itself.
        if (onCompletionThread()) {
            finishingThreads().add(std::move(_completionThread));
        } else if (_completionThread.joinable()) {
            _completionThread.join();
        }
    }
    if (_device) {
        OX_VK_CHECK(vkDeviceWaitIdle, _device);
        for (CommandSlot &slot : _freeSlots) {
            for (VkDescriptorPool pool : slot.descriptorPools) vkDestroyDescriptorPool(_device, pool, nullptr);
            vkDestroyCommandPool(_device, slot.pool, nullptr);
        }
        for (UploadChunk *chunk : _freeChunks) {
            vkDestroyBuffer(_device, chunk->buffer, nullptr);
            _allocator->free(chunk->memory);
            delete chunk;
        }
        if (_staging) vkDestroyBuffer(_device, _staging, nullptr);
        if (_allocator) _allocator->free(_stagingMemory);
        _allocator.reset();
        if (_timeline) vkDestroySemaphore(_device, _timeline, nullptr);
        vkDestroyDevice(_device, nullptr);
    }
    if (_messenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(_instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(_instance, _messenger, nullptr);
    }
    if (_instance) vkDestroyInstance(_instance, nullptr);
    --hooks().liveDevices;
}

// ---------------------------------------------------------------------------------------------
// Capabilities

bool DeviceVk::formatSupports(VkFormat format, VkFormatFeatureFlags features) const {
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(_physicalDevice, format, &properties);
    return (properties.optimalTilingFeatures & features) == features;
}

bool DeviceVk::supportsTextureSampleCount(NSUInteger sampleCount) const {
    if (sampleCount == 0 || sampleCount > 64 || (sampleCount & (sampleCount - 1))) return false;
    const VkPhysicalDeviceLimits &l = _properties.limits;
    VkSampleCountFlags counts = l.framebufferColorSampleCounts & l.framebufferDepthSampleCounts &
                                l.sampledImageColorSampleCounts;
    return counts & static_cast<VkSampleCountFlags>(sampleCount);
}

// The macOS feature sets and the Mac families ask for BC textures and the limits of a desktop
// GPU; the Apple families ask for ASTC and tile memory, which no Vulkan driver here offers as
// Metal does; the Common families are what every device has.
bool DeviceVk::supportsFeatureSet(FeatureSet featureSet) const {
    auto value = static_cast<uint64_t>(featureSet);
    bool macLimits = _features.textureCompressionBC && _properties.limits.maxImageDimension2D >= 16384 &&
                     _properties.limits.maxColorAttachments >= 8 &&
                     _properties.limits.maxComputeWorkGroupInvocations >= 1024;
    return value >= 10000 && value <= 10005 && macLimits;
}

bool DeviceVk::supportsFamily(GPUFamily family) const {
    auto value = static_cast<int64_t>(family);
    if (value >= 3001 && value <= 3003) return true;
    if (value == 2001 || value == 2002) return supportsFeatureSet(FeatureSet::macOS_GPUFamily2_v1);
    return false;
}

PixelFormatCapabilities DeviceVk::pixelFormatCapabilities(PixelFormat format) const {
    const FormatInfo *info = formatInfo(format);
    if (!info) return 0;
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(_physicalDevice, info->vkFormat, &properties);
    VkFormatFeatureFlags f = properties.optimalTilingFeatures;
    PixelFormatCapabilities caps = 0;
    if (f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) caps |= PixelFormatCapabilitySample;
    if (f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) caps |= PixelFormatCapabilityFilter;
    if ((f & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) && !info->alphaOnly) caps |= PixelFormatCapabilityWrite;
    if ((f & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) && !info->alphaOnly) caps |= PixelFormatCapabilityColor;
    if ((f & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) && !info->alphaOnly) caps |= PixelFormatCapabilityBlend;
    if (f & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) caps |= PixelFormatCapabilityDepthStencil;
    return caps;
}

Size DeviceVk::maxThreadsPerThreadgroup() const {
    const uint32_t *size = _properties.limits.maxComputeWorkGroupSize;
    return {size[0], size[1], size[2]};
}

Ref<Buffer> DeviceVk::newBuffer(NSUInteger length, ResourceOptions options) {
    return BufferVk::create(this, length, options);
}

Ref<Texture> DeviceVk::newTexture(const TextureDescriptor &descriptor) { return TextureVk::create(this, descriptor); }

Ref<SamplerState> DeviceVk::newSamplerState(const SamplerDescriptor &descriptor) {
    return SamplerVk::create(this, descriptor);
}

// ---------------------------------------------------------------------------------------------
// Submission, completion and recycling

void recordFullBarrier(VkCommandBuffer commandBuffer, bool toHost) {
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | (toHost ? VK_PIPELINE_STAGE_2_HOST_BIT : 0);
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT |
                            (toHost ? VK_ACCESS_2_HOST_READ_BIT : 0);
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(commandBuffer, &dependency);
}

bool DeviceVk::queueSubmitLocked(VkCommandBuffer commandBuffer, uint64_t serial, const SubmitSemaphores *extra) {
    VkCommandBufferSubmitInfo buffer{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    buffer.commandBuffer = commandBuffer;
    std::vector<VkSemaphoreSubmitInfo> signals(1, {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO});
    signals[0].semaphore = _timeline;
    signals[0].value = serial;
    signals[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    std::vector<VkSemaphoreSubmitInfo> waits;
    if (extra) {
        for (VkSemaphore semaphore : extra->waits) {
            VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
            wait.semaphore = semaphore;
            wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            waits.push_back(wait);
        }
        for (VkSemaphore semaphore : extra->signals) {
            VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
            signal.semaphore = semaphore;
            signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            signals.push_back(signal);
        }
    }
    VkSubmitInfo2 info{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    info.waitSemaphoreInfoCount = static_cast<uint32_t>(waits.size());
    info.pWaitSemaphoreInfos = waits.data();
    info.commandBufferInfoCount = 1;
    info.pCommandBufferInfos = &buffer;
    info.signalSemaphoreInfoCount = static_cast<uint32_t>(signals.size());
    info.pSignalSemaphoreInfos = signals.data();
    return OX_VK_CHECK(vkQueueSubmit2, _queue, 1, &info, VK_NULL_HANDLE);
}

uint64_t DeviceVk::nextSerialLocked() {
    const uint64_t serial = ++_lastSerial;
    _submittedSerial.store(serial, std::memory_order_release);
    return serial;
}

void DeviceVk::serialCompleted(uint64_t serial) {
    // Only the completion thread reports, in submission order (immediate transfers are not
    // reported: nothing waits for their handlers).
    if (serial > _completedSerial.load(std::memory_order_relaxed)) {
        _completedSerial.store(serial, std::memory_order_release);
    }
}

void DeviceVk::submit(CommandBufferVk *commandBuffer) {
    std::lock_guard lock(_submitMutex);
    uint64_t serial = nextSerialLocked();
    bool submitted = queueSubmitLocked(commandBuffer->vk(), serial, &commandBuffer->semaphores());
    if (!submitted) OX_LOGE("Metal layer: the driver refused a command buffer");
    // Presents queue behind the work that draws them.
    commandBuffer->afterSubmit(submitted);
    commandBuffer->markScheduled(submitted, serial);
    {
        std::lock_guard completionLock(_completion->mutex);
        // Serial 0: nothing to wait for, the command buffer completes with its error.
        _completion->pending.emplace_back(submitted ? serial : 0, commandBuffer);
    }
    _completion->changed.notify_one();
}

void DeviceVk::completionLoop(std::shared_ptr<CompletionQueue> queue) {
    for (;;) {
        std::pair<uint64_t, Ref<CommandBufferVk>> next;
        {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait(lock, [&] { return queue->stop || !queue->pending.empty(); });
            if (queue->pending.empty()) return;
            next = queue->pending.front();
            queue->busy = true;
        }
        // A pending command buffer keeps the device alive while this waits.
        bool ok = true;
        if (next.first != 0) {
            VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
            wait.semaphoreCount = 1;
            wait.pSemaphores = &_timeline;
            wait.pValues = &next.first;
            VkResult result;
            while ((result = vkWaitSemaphores(_device, &wait, kWaitSliceNs)) == VK_TIMEOUT) {
            }
            ok = vkSucceeded(result, "vkWaitSemaphores");
        }
        {
            std::lock_guard lock(queue->mutex);
            queue->pending.pop_front();
        }
        const std::shared_ptr<CompletionSignal> signal = next.second->completionSignal();
        next.second->complete(ok);
        // Before letting go of the command buffer, which may hold the last reference on the device.
        if (next.first != 0) serialCompleted(next.first);
        next.second = nullptr; // may release the device; nothing of it is touched afterwards
        // Waiters learn of the completion only now: whoever waited and then lets go of the
        // command buffer and the device is the last to hold them, not this thread.
        signal->raise();
        {
            std::lock_guard lock(queue->mutex);
            queue->busy = false;
        }
        queue->changed.notify_all();
    }
}

CommandSlot DeviceVk::acquireCommandSlot(bool secondary) {
    {
        std::lock_guard lock(_recycleMutex);
        auto it = std::find_if(_freeSlots.begin(), _freeSlots.end(),
                               [&](const CommandSlot &slot) { return slot.secondary == secondary; });
        if (it != _freeSlots.end()) {
            CommandSlot slot = std::move(*it);
            _freeSlots.erase(it);
            return slot;
        }
    }
    CommandSlot slot;
    slot.secondary = secondary;
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = _queueFamily;
    if (!OX_VK_CHECK(vkCreateCommandPool, _device, &poolInfo, nullptr, &slot.pool)) return {};
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = slot.pool;
    allocate.level = secondary ? VK_COMMAND_BUFFER_LEVEL_SECONDARY : VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (!OX_VK_CHECK(vkAllocateCommandBuffers, _device, &allocate, &slot.commandBuffer)) {
        vkDestroyCommandPool(_device, slot.pool, nullptr);
        return {};
    }
    return slot;
}

void DeviceVk::recycleCommandSlot(CommandSlot slot) {
    if (!slot.pool) return;
    // The GPU is past this slot's work (or never saw it), so its memory can be reused.
    if (!OX_VK_CHECK(vkResetCommandPool, _device, slot.pool, 0)) {
        // A pool that could not be reset is not reused.
        for (VkDescriptorPool pool : slot.descriptorPools) vkDestroyDescriptorPool(_device, pool, nullptr);
        vkDestroyCommandPool(_device, slot.pool, nullptr);
        return;
    }
    for (VkDescriptorPool pool : slot.descriptorPools) vkResetDescriptorPool(_device, pool, 0);
    std::lock_guard lock(_recycleMutex);
    _freeSlots.push_back(std::move(slot));
}

VkDescriptorSet DeviceVk::allocateDescriptorSet(CommandSlot &slot, VkDescriptorSetLayout layout) {
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!slot.descriptorPools.empty()) {
        info.descriptorPool = slot.descriptorPools.back();
        // A full pool is no failure: a new one follows.
        if (vkAllocateDescriptorSets(_device, &info, &set) == VK_SUCCESS) return set;
    }
    constexpr uint32_t kSets = 64, kPerType = 1024;
    VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kPerType},
                                    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kPerType},
                                    {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kPerType},
                                    {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kPerType},
                                    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kPerType},
                                    {VK_DESCRIPTOR_TYPE_SAMPLER, kPerType}};
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.maxSets = kSets;
    poolInfo.poolSizeCount = static_cast<uint32_t>(std::size(sizes));
    poolInfo.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (!OX_VK_CHECK(vkCreateDescriptorPool, _device, &poolInfo, nullptr, &pool)) return VK_NULL_HANDLE;
    slot.descriptorPools.push_back(pool);
    info.descriptorPool = pool;
    return OX_VK_CHECK(vkAllocateDescriptorSets, _device, &info, &set) ? set : VK_NULL_HANDLE;
}

UploadChunk *DeviceVk::acquireUploadChunk(VkDeviceSize minimumSize) {
    constexpr VkDeviceSize kChunkSize = 256 * 1024;
    {
        std::lock_guard lock(_recycleMutex);
        for (auto it = _freeChunks.begin(); it != _freeChunks.end(); ++it) {
            if ((*it)->capacity >= minimumSize) {
                UploadChunk *chunk = *it;
                _freeChunks.erase(it);
                return chunk;
            }
        }
    }
    auto chunk = std::make_unique<UploadChunk>();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = std::max(kChunkSize, minimumSize);
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                 VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (!OX_VK_CHECK(vkCreateBuffer, _device, &info, nullptr, &chunk->buffer)) return nullptr;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(_device, chunk->buffer, &requirements);
    if (!_allocator->allocate(requirements, MemoryUse::HostShared, false, &chunk->memory) ||
        !OX_VK_CHECK(vkBindBufferMemory, _device, chunk->buffer, chunk->memory.memory, chunk->memory.offset)) {
        vkDestroyBuffer(_device, chunk->buffer, nullptr);
        _allocator->free(chunk->memory);
        return nullptr;
    }
    chunk->capacity = info.size;
    return chunk.release();
}

void DeviceVk::recycleUploadChunks(std::vector<UploadChunk *> &chunks) {
    std::lock_guard lock(_recycleMutex);
    for (UploadChunk *chunk : chunks) {
        chunk->used = 0;
        _freeChunks.push_back(chunk);
    }
    chunks.clear();
}

bool DeviceVk::ensureStaging(VkDeviceSize size) {
    if (_staging && _stagingSize >= size) return true;
    if (_staging) vkDestroyBuffer(_device, _staging, nullptr);
    _allocator->free(_stagingMemory);
    _staging = VK_NULL_HANDLE;
    _stagingMemory = {};
    _stagingSize = 0;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = std::max<VkDeviceSize>(size, 64 * 1024);
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (!OX_VK_CHECK(vkCreateBuffer, _device, &info, nullptr, &_staging)) return false;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(_device, _staging, &requirements);
    if (!_allocator->allocate(requirements, MemoryUse::HostCached, false, &_stagingMemory) ||
        !OX_VK_CHECK(vkBindBufferMemory, _device, _staging, _stagingMemory.memory, _stagingMemory.offset)) {
        vkDestroyBuffer(_device, _staging, nullptr);
        _staging = VK_NULL_HANDLE;
        _allocator->free(_stagingMemory);
        _stagingMemory = {};
        return false;
    }
    _stagingSize = info.size;
    return true;
}

bool DeviceVk::runNow(const std::function<void(VkCommandBuffer, VkBuffer)> &record, VkDeviceSize stagingSize,
                      const std::function<void(uint8_t *)> &beforeSubmit,
                      const std::function<void(const uint8_t *)> &afterCompletion) {
    std::lock_guard lock(_runNowMutex);
    if (stagingSize && !ensureStaging(stagingSize)) return false;
    auto flushStaging = [&](bool write) {
        if (_stagingMemory.coherent || !stagingSize) return;
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = _stagingMemory.memory;
        range.offset = _stagingMemory.block ? _stagingMemory.offset : 0;
        range.size = VK_WHOLE_SIZE;
        if (write) {
            OX_VK_CHECK(vkFlushMappedMemoryRanges, _device, 1, &range);
        } else {
            OX_VK_CHECK(vkInvalidateMappedMemoryRanges, _device, 1, &range);
        }
    };
    if (beforeSubmit) {
        beforeSubmit(_stagingMemory.mapped);
        flushStaging(true);
    }
    CommandSlot slot = acquireCommandSlot();
    if (!slot.commandBuffer) return false;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!OX_VK_CHECK(vkBeginCommandBuffer, slot.commandBuffer, &begin)) {
        recycleCommandSlot(std::move(slot));
        return false;
    }
    recordFullBarrier(slot.commandBuffer, false);
    record(slot.commandBuffer, _staging);
    recordFullBarrier(slot.commandBuffer, true);
    bool ok = OX_VK_CHECK(vkEndCommandBuffer, slot.commandBuffer);
    uint64_t serial = 0;
    if (ok) {
        std::lock_guard submitLock(_submitMutex);
        serial = nextSerialLocked();
        ok = queueSubmitLocked(slot.commandBuffer, serial, nullptr);
    }
    if (ok) {
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &_timeline;
        wait.pValues = &serial;
        ok = OX_VK_CHECK(vkWaitSemaphores, _device, &wait, UINT64_MAX);
    }
    recycleCommandSlot(std::move(slot));
    OX_FAIL_IF(!ok, false, "Metal layer: an immediate transfer failed on the GPU");
    if (afterCompletion) {
        flushStaging(false);
        afterCompletion(_stagingMemory.mapped);
    }
    return true;
}

} // namespace mtl::internal

// ---------------------------------------------------------------------------------------------
// Entry point and test hooks

namespace mtl {

Ref<Device> createSystemDefaultDevice() { return internal::DeviceVk::create(); }

TextureDescriptor TextureDescriptor::texture2DDescriptor(PixelFormat format, NSUInteger width, NSUInteger height,
                                                         bool mipmapped) {
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    if (mipmapped) {
        for (NSUInteger size = std::max(width, height); size > 1; size >>= 1) ++d.mipmapLevelCount;
    }
    return d;
}

TextureDescriptor TextureDescriptor::textureCubeDescriptor(PixelFormat format, NSUInteger size, bool mipmapped) {
    TextureDescriptor d = texture2DDescriptor(format, size, size, mipmapped);
    d.textureType = TextureType::TypeCube;
    return d;
}

namespace testing {

void setFailure(FailurePoint point, bool fail) {
    if (point < FailurePoint::Count) internal::hooks().failures[static_cast<size_t>(point)] = fail;
}

void setFailingCall(FailurePoint point, uint32_t nth) {
    if (point >= FailurePoint::Count) return;
    internal::Hooks &h = internal::hooks();
    h.failingCall[static_cast<size_t>(point)] = 0;
    h.calls[static_cast<size_t>(point)] = 0;
    h.failingCall[static_cast<size_t>(point)] = nth;
}

uint32_t failurePointCalls(FailurePoint point) {
    return point < FailurePoint::Count ? internal::hooks().calls[static_cast<size_t>(point)].load() : 0;
}

bool enableValidation() {
    internal::hooks().validation = true;
    return internal::hasLayer(internal::kValidationLayer);
}

uint32_t validationMessageCount() {
    std::lock_guard lock(internal::hooks().mutex);
    return internal::hooks().messages;
}

std::string lastValidationMessage() {
    std::lock_guard lock(internal::hooks().mutex);
    return internal::hooks().lastMessage;
}

void resetValidationMessages() {
    std::lock_guard lock(internal::hooks().mutex);
    internal::hooks().messages = 0;
    internal::hooks().lastMessage.clear();
}

uint32_t liveDeviceCount() { return internal::hooks().liveDevices.load(); }

void setCommandLogEnabled(bool enabled) { internal::hooks().commandLog = enabled; }
void forcePooledDescriptors(bool force) { internal::hooks().pooledDescriptors = force; }

std::vector<LoggedCommand> commandLog(CommandBuffer *commandBuffer) {
    return commandBuffer ? static_cast<internal::CommandBufferVk *>(commandBuffer)->loggedCommands()
                         : std::vector<LoggedCommand>{};
}

size_t memoryAllocationCount(Device *device) {
    return static_cast<internal::DeviceVk *>(device)->allocator().vulkanAllocationCount();
}

bool robustBufferAccess(Device *device) {
    return static_cast<internal::DeviceVk *>(device)->features().robustBufferAccess == VK_TRUE;
}

std::vector<uint8_t> readBuffer(Buffer *buffer) {
    auto *b = static_cast<internal::BufferVk *>(buffer);
    auto *device = static_cast<internal::DeviceVk *>(b->device());
    std::vector<uint8_t> bytes(b->length());
    VkBuffer source = b->vkBuffer();
    VkDeviceSize size = b->length();
    device->runNow(
        [&](VkCommandBuffer cmd, VkBuffer staging) {
            VkBufferCopy region{0, 0, size};
            vkCmdCopyBuffer(cmd, source, staging, 1, &region);
        },
        size, nullptr, [&](const uint8_t *staging) { std::memcpy(bytes.data(), staging, size); });
    return bytes;
}

std::vector<uint8_t> readTexture(Texture *texture, NSUInteger level, NSUInteger slice) {
    std::vector<uint8_t> bytes;
    if (!static_cast<internal::TextureVk *>(texture)->readTight(level, slice, &bytes)) bytes.clear();
    return bytes;
}

} // namespace testing
} // namespace mtl
