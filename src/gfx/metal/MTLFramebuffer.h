#pragma once

#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInputAssembler.h"

namespace ox::gfx {

// The command buffer reads the vertex, index and indirect buffers of the base directly.
class OXMTLInputAssembler final : public InputAssembler {
public:
    ~OXMTLInputAssembler() override;

protected:
    void doInit(const InputAssemblerInfo & /*info*/) override {}
    void doDestroy() override {}
};

class OXMTLFramebuffer final : public Framebuffer {
public:
    ~OXMTLFramebuffer() override;
    // False when an attachment is a window's image: the pass then draws into the drawable.
    bool isOffscreen() const { return _isOffscreen; }
    Swapchain *swapchain() const { return _swapchain; }

protected:
    void doInit(const FramebufferInfo &info) override;
    void doDestroy() override;

private:
    bool _isOffscreen{false};
    Swapchain *_swapchain{nullptr};
};

} // namespace ox::gfx
