#pragma once

#include <vulkan/vulkan.h>

struct SDL_Window;

namespace mtl::internal {

// A Vulkan surface on the window, made from its native handles (X11 or Wayland), so that the
// window itself need not be a Vulkan window: making one would load every Vulkan driver on the
// thread that opens the window. Other windowing systems go through SDL, which needs a window made
// with SDL_WINDOW_VULKAN. VK_NULL_HANDLE (logged) when no surface could be made.
VkSurfaceKHR createWindowSurface(VkInstance instance, SDL_Window *window);

} // namespace mtl::internal
