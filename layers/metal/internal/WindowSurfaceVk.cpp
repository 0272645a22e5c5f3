// Alone in its file: the X11 headers define macros (None, Bool, Status) that clash elsewhere.
#define VK_USE_PLATFORM_XLIB_KHR
#define VK_USE_PLATFORM_WAYLAND_KHR
#include "layers/metal/internal/WindowSurfaceVk.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include "base/Log.h"
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {

namespace {

template <typename Fn> Fn instanceCall(VkInstance instance, const char *name) {
    return reinterpret_cast<Fn>(vkGetInstanceProcAddr(instance, name));
}

VkSurfaceKHR nativeSurface(VkInstance instance, const SDL_SysWMinfo &wm) {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (wm.subsystem == SDL_SYSWM_X11) {
        auto create = instanceCall<PFN_vkCreateXlibSurfaceKHR>(instance, "vkCreateXlibSurfaceKHR");
        VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
        info.dpy = wm.info.x11.display;
        info.window = wm.info.x11.window;
        if (create && vkSucceeded(create(instance, &info, nullptr, &surface), "vkCreateXlibSurfaceKHR")) return surface;
    } else if (wm.subsystem == SDL_SYSWM_WAYLAND) {
        auto create = instanceCall<PFN_vkCreateWaylandSurfaceKHR>(instance, "vkCreateWaylandSurfaceKHR");
        VkWaylandSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR};
        info.display = wm.info.wl.display;
        info.surface = wm.info.wl.surface;
        if (create && vkSucceeded(create(instance, &info, nullptr, &surface), "vkCreateWaylandSurfaceKHR")) {
            return surface;
        }
    }
    return VK_NULL_HANDLE;
}

} // namespace

VkSurfaceKHR createWindowSurface(VkInstance instance, SDL_Window *window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm)) {
        if (VkSurfaceKHR surface = nativeSurface(instance, wm)) return surface;
    }
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN) && SDL_Vulkan_CreateSurface(window, instance, &surface)) {
        return surface;
    }
    OX_LOGE("Metal layer: no Vulkan surface for the window: %s", SDL_GetError());
    return VK_NULL_HANDLE;
}

} // namespace mtl::internal
