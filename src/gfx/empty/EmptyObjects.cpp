#include "gfx/empty/EmptyObjects.h"

#include "base/Log.h"

namespace ox::gfx {

// Each class numbers its objects with a counter of its own.
#define OX_EMPTY_CONSTRUCTOR(Class) \
    Class::Class() { setTypedID(generateTypedID<Class>()); }
OX_EMPTY_CONSTRUCTOR(EmptyBuffer)
OX_EMPTY_CONSTRUCTOR(EmptyTexture)
OX_EMPTY_CONSTRUCTOR(EmptyShader)
OX_EMPTY_CONSTRUCTOR(EmptyInputAssembler)
OX_EMPTY_CONSTRUCTOR(EmptyRenderPass)
OX_EMPTY_CONSTRUCTOR(EmptyFramebuffer)
OX_EMPTY_CONSTRUCTOR(EmptyDescriptorSetLayout)
OX_EMPTY_CONSTRUCTOR(EmptyDescriptorSet)
OX_EMPTY_CONSTRUCTOR(EmptyPipelineLayout)
OX_EMPTY_CONSTRUCTOR(EmptyPipelineState)
OX_EMPTY_CONSTRUCTOR(EmptyQueue)
OX_EMPTY_CONSTRUCTOR(EmptyQueryPool)
OX_EMPTY_CONSTRUCTOR(EmptySwapchain)
OX_EMPTY_CONSTRUCTOR(EmptyCommandBuffer)
#undef OX_EMPTY_CONSTRUCTOR

void EmptyBuffer::update(const void * /*data*/, uint32_t size) {
    // Nothing to upload to; an oversized update is still reported as the caller's fault.
    (void)isUpdateSizeValid(size);
}

void EmptyShader::doInit(const ShaderInfo & /*info*/) { OX_LOGI("Shader '%s' compilation succeeded.", _name.c_str()); }

void EmptySwapchain::doInit(const SwapchainInfo &info) {
    auto *color = new EmptyTexture();
    auto *depthStencil = new EmptyTexture();
    holdTexture(_colorTexture, color);
    holdTexture(_depthStencilTexture, depthStencil);
    Texture::initialize(SwapchainTextureInfo{this, Format::RGBA8, info.width, info.height}, _colorTexture);
    Texture::initialize(SwapchainTextureInfo{this, Format::DEPTH_STENCIL, info.width, info.height}, _depthStencilTexture);
}

void EmptySwapchain::doDestroy() {
    for (Texture **slot : {&_depthStencilTexture, &_colorTexture}) {
        if (*slot) (*slot)->destroy();
        holdTexture(*slot, nullptr);
    }
}

void EmptySwapchain::doResize(uint32_t width, uint32_t height, SurfaceTransform /*transform*/) {
    if (_colorTexture) _colorTexture->resize(width, height);
    if (_depthStencilTexture) _depthStencilTexture->resize(width, height);
}

} // namespace ox::gfx
