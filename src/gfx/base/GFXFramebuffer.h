#pragma once

#include <utility>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

// The attachments of a render pass; it holds its pass and textures while it names them.
class Framebuffer : public GFXObject, public RefCounted {
public:
    Framebuffer();
    ~Framebuffer() override;

    static uint32_t computeHash(const FramebufferInfo &info) { return Hasher<FramebufferInfo>{}(info); }

    void initialize(const FramebufferInfo &info);
    void destroy();

    RenderPass *getRenderPass() const { return _renderPass; }
    const TextureList &getColorTextures() const { return _colorTextures; }
    Texture *getDepthStencilTexture() const { return _depthStencilTexture; }
    Texture *getDepthStencilResolveTexture() const { return _depthStencilResolveTexture; }
    // Whether it has attachments (initialised with ones that fit its pass, and not destroyed since).
    bool isMade() const { return _made; }
    // For the layer that refuses a pass begun on a framebuffer that is not made: true the first
    // time only. One never made was refused where it was asked to be made (or, behind the device
    // agent, in front), which said so.
    bool takeUnmadeReport() const { return !std::exchange(_unmadeReported, true); }

protected:
    virtual void doInit(const FramebufferInfo &info) = 0;
    virtual void doDestroy() = 0;

    RenderPass *_renderPass{nullptr};
    TextureList _colorTextures;
    Texture *_depthStencilTexture{nullptr};
    Texture *_depthStencilResolveTexture{nullptr};

private:
    HeldReferences _held;
    bool _made{false};
    mutable bool _unmadeReported{true};
};

} // namespace ox::gfx
