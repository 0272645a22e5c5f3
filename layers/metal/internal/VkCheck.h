#pragma once

#include <vulkan/vulkan.h>

#include "base/Log.h"

#include <cstdint>
#include <vector>

// Every Vulkan call that can fail goes through one check, so a failure always names the call and
// its result ("vkAllocateMemory failed: VK_ERROR_OUT_OF_DEVICE_MEMORY").
namespace mtl::internal {

// "VK_ERROR_OUT_OF_DEVICE_MEMORY" for that result; "VK_RESULT_UNKNOWN" for codes of extensions
// the layer never enables.
const char *vkResultName(VkResult result);

// Logs the call and the result's name.
void logVkFailure(const char *call, VkResult result);

// True for VK_SUCCESS; any other result is logged.
inline bool vkSucceeded(VkResult result, const char *call) {
    if (result == VK_SUCCESS) return true;
    logVkFailure(call, result);
    return false;
}

// The two-call enumerations (count, then items) of Vulkan. A list that grew between the calls
// (VK_INCOMPLETE) keeps what fitted; a failure is logged and gives an empty list.
template <typename T, typename Fn, typename... Args>
std::vector<T> vkEnumerated(const char *call, Fn fn, Args... args) {
    uint32_t count = 0;
    if (!vkSucceeded(fn(args..., &count, nullptr), call)) return {};
    std::vector<T> items(count);
    const VkResult result = fn(args..., &count, items.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        logVkFailure(call, result);
        return {};
    }
    items.resize(count);
    return items;
}

} // namespace mtl::internal

// OX_VK_CHECK(vkCreateBuffer, device, &info, nullptr, &buffer): the call, checked under its name.
#define OX_VK_CHECK(fn, ...) ::mtl::internal::vkSucceeded(fn(__VA_ARGS__), #fn)

// A call whose failure the caller reports itself, once, with what it was doing:
// OX_VK_FAIL_IF(vkCreateBuffer, (device, &info, nullptr, &buffer), nullptr, "Metal layer: cannot create a buffer")
// returns nullptr after one error "Metal layer: cannot create a buffer: vkCreateBuffer failed: VK_ERROR_…".
#define OX_VK_FAIL_IF(fn, arguments, result, format, ...)                                                   \
    do {                                                                                                    \
        const VkResult vkFailIfResult = fn arguments;                                                       \
        OX_FAIL_IF(vkFailIfResult != VK_SUCCESS, result, format ": %s failed: %s" __VA_OPT__(, ) __VA_ARGS__, \
                   #fn, ::mtl::internal::vkResultName(vkFailIfResult));                                     \
    } while (false)
#define OX_VK_ENUMERATE(T, fn, ...) ::mtl::internal::vkEnumerated<T>(#fn, fn __VA_OPT__(, ) __VA_ARGS__)
