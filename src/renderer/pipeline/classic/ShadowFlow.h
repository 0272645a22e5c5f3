#pragma once
// Draws the shadow maps of one camera: the main light's (one quarter per cascade) and every
// shadowed spot light's. It makes each light's shadow framebuffer on first use, re-creates its
// textures when the shadow size changes, and publishes the shadow-map macros.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "gfx/base/GFXDef.h"
#include "renderer/pipeline/classic/RenderFlow.h"

namespace ox {
namespace gfx {
class DescriptorSet;
class Framebuffer;
class RenderPass;
class Texture;
} // namespace gfx
namespace scene {
class Light;
} // namespace scene
namespace pipeline {

class ShadowFlow final : public RenderFlow {
public:
    static const RenderFlowInfo &getInitializeInfo();
    // Render passes of shadow framebuffers, by description hash, shared by every shadow flow.
    static size_t getRenderPassCacheSize();

    ShadowFlow();
    ~ShadowFlow() override;

    bool initialize(const RenderFlowInfo &info) override;
    void activate(RenderPipeline *pipeline) override;
    void render(scene::Camera *camera) override;
    void destroy() override;

    void lightCollecting();
    // With nothing to draw, the maps still hold no stale shadow.
    void clearShadowMap(scene::Camera *camera);
    // False (logged) when the device made no texture, pass or framebuffer; the light then has none.
    bool initShadowFrameBuffer(const RenderPipeline *pipeline, const scene::Light *light);
    void resizeShadowMap(const scene::Light *light, gfx::DescriptorSet *ds);
    void renderStage(gfx::DescriptorSet *globalDS, scene::Camera *camera, const scene::Light *light,
                     gfx::Framebuffer *framebuffer, uint32_t level = 0);

    const std::vector<const scene::Light *> &getShadowedSpotLights() const { return _shadowedSpotLights; }
    const std::vector<IntrusivePtr<gfx::Texture>> &getShadowTextures() const { return _shadowTextures; }
    gfx::RenderPass *getShadowRenderPass() const { return _shadowRenderPass; }

private:
    gfx::Format colorFormat() const;
    gfx::RenderPass *sharedRenderPass(gfx::Format format);
    gfx::Texture *newTexture(gfx::Format format, gfx::TextureUsageBit usage);
    // The light's framebuffer, made when missing and re-created when the size changed.
    gfx::Framebuffer *framebufferOf(const scene::Light *light, gfx::DescriptorSet *ds, bool resize);
    void forgetTexture(const gfx::Texture *texture);

    gfx::RenderPass *_shadowRenderPass{nullptr}; // held by the shared cache
    std::vector<const scene::Light *> _shadowedSpotLights;
    std::vector<IntrusivePtr<gfx::Texture>> _shadowTextures;
};

} // namespace pipeline
} // namespace ox
