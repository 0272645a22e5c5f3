#pragma once
// Renders the scene from a reflection probe's camera into one of its targets: the planar
// texture or one cube face.

#include <memory>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox {
namespace gfx {
class Framebuffer;
} // namespace gfx
namespace scene {
class ReflectionProbe;
} // namespace scene
namespace pipeline {

class ReflectionProbeBatchedQueue;

class ReflectionProbeStage final : public RenderStage {
public:
    static const RenderStageInfo &getInitializeInfo();

    ReflectionProbeStage();
    ~ReflectionProbeStage() override;

    void activate(RenderPipeline *pipeline, RenderFlow *flow) override;
    bool initialize(const RenderStageInfo &info) override;
    void destroy() override;
    void render(scene::Camera *camera) override;

    void setFramebuffer(gfx::Framebuffer *framebuffer);
    void setUsage(gfx::Framebuffer *framebuffer, scene::ReflectionProbe *probe);

    const gfx::Rect &getRenderArea() const { return _renderArea; }
    ReflectionProbeBatchedQueue *getQueue() const { return _queue.get(); }

private:
    IntrusivePtr<gfx::Framebuffer> _framebuffer;
    scene::ReflectionProbe *_probe{nullptr};
    std::unique_ptr<ReflectionProbeBatchedQueue> _queue;
};

} // namespace pipeline
} // namespace ox
