#pragma once

// One frame on the Metal device that only clears a framebuffer, waited for on the GPU.

#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXTexture.h"
#include "gfx/metal/MTLDevice.h"

namespace ox::gfx::test {

// Acquires the swapchains, clears the framebuffer `target()` gives after the acquire (over its
// first colour texture's size; nothing when it gives null), presents and waits for the frame.
// Returns whether it cleared.
template <typename Target>
bool clearFrame(OXMTLDevice *device, Swapchain *const *swapchains, uint32_t count, const Color &color, Target target) {
    device->frameSync();
    device->acquire(swapchains, count);
    Framebuffer *framebuffer = target();
    CommandBuffer *cb = device->getCommandBuffer();
    cb->begin();
    if (framebuffer) {
        const Texture *first = framebuffer->getColorTextures().at(0);
        cb->beginRenderPass(framebuffer->getRenderPass(), framebuffer, Rect{0, 0, first->getWidth(), first->getHeight()},
                            {color}, 1.0F, 0);
        cb->endRenderPass();
    }
    cb->end();
    device->flushCommands(&cb, 1);
    device->getQueue()->submit(&cb, 1);
    device->present();
    device->waitForCompletedFrames(device->frameNumber());
    return framebuffer != nullptr;
}

} // namespace ox::gfx::test
