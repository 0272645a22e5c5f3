#pragma once
// Records one light's shadow map, or one cascade's quarter of it: the casters the shadow-map
// queue gathers, drawn into the light's shadow framebuffer.

#include <cstdint>
#include <memory>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox {
namespace gfx {
class DescriptorSet;
class Framebuffer;
} // namespace gfx
namespace scene {
class Light;
} // namespace scene
namespace pipeline {

class ShadowMapBatchedQueue;

class ShadowStage final : public RenderStage {
public:
    static const RenderStageInfo &getInitializeInfo();

    ShadowStage();
    ~ShadowStage() override;

    void activate(RenderPipeline *pipeline, RenderFlow *flow) override;
    bool initialize(const RenderStageInfo &info) override;
    void destroy() override;
    void render(scene::Camera *camera) override;
    // Clears the map over the camera's viewport, once until the next render.
    void clearFramebuffer(const scene::Camera *camera);

    void setUsage(gfx::DescriptorSet *globalDS, const scene::Light *light, gfx::Framebuffer *framebuffer,
                  uint32_t level = 0);
    void setFramebuffer(gfx::Framebuffer *framebuffer);

    const gfx::Rect &getRenderArea() const { return _renderArea; }
    ShadowMapBatchedQueue *getShadowQueue() const { return _shadowQueue.get(); }

private:
    void beginPass(gfx::CommandBuffer *cmdBuff, const scene::Camera &camera);

    bool _shadowMapCleared{false};
    uint32_t _level{0};
    IntrusivePtr<gfx::DescriptorSet> _globalDescriptorSet;
    const scene::Light *_light{nullptr};
    IntrusivePtr<gfx::Framebuffer> _framebuffer;
    std::unique_ptr<ShadowMapBatchedQueue> _shadowQueue;
};

} // namespace pipeline
} // namespace ox
