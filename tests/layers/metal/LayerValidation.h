#pragma once

#include "layers/metal/MetalTesting.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// Turns the Khronos validation layer on for devices created afterwards and clears its messages;
// a test fails when the layer is missing.
inline void startLayerValidation() {
    // Sanitizer runs count what the software driver and the validation layer keep in their
    // globals as leaks once the loader unloads them at exit; kept loaded, it stays reachable.
    static const bool pinned = [] {
        for (const char *library : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) {
            dlopen(library, RTLD_LAZY | RTLD_NODELETE);
        }
        return true;
    }();
    (void)pinned;
    ASSERT_TRUE(mtl::testing::enableValidation()) << "VK_LAYER_KHRONOS_validation is not installed";
    mtl::testing::resetValidationMessages();
}
