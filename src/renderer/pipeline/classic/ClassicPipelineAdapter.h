#pragma once
// How the root drives a classic pipeline: the root sits below the pipelines and knows them only
// as services::ClassicPipeline, so this holds the pipeline and answers each call from it.

#include <vector>

#include "base/Ptr.h"
#include "core/RenderServices.h"

namespace ox {
namespace scene {
class Camera;
} // namespace scene
namespace pipeline {

class RenderPipeline;

class ClassicPipelineAdapter final : public services::ClassicPipeline {
public:
    explicit ClassicPipelineAdapter(RenderPipeline *pipeline, bool deferred = false);
    ~ClassicPipelineAdapter() override;

    bool activate(gfx::Swapchain *swapchain) override;
    bool destroy() override;
    void render(const std::vector<services::Camera *> &cameras) override;
    void onGlobalPipelineStateChanged() override;
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const override;
    float getShadingScale() const override;
    void setShadingScale(float scale) override;
    bool isDeferred() const override { return _deferred; }

    gfx::Device *getDevice() const override;
    MacroRecord &getMacros() override;
    GlobalDSManager *getGlobalDSManager() const override;
    gfx::DescriptorSet *getDescriptorSet() const override;
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const override;
    services::PipelineSceneData *getPipelineSceneData() const override;
    const std::string &getConstantMacros() const override;
    services::Model *getProfiler() const override;
    void setProfiler(services::Model *profiler) override;
    void resetRenderQueue(bool reset) override;
    bool isRenderQueueReset() const override;
    void setClusterEnabled(bool enabled) override;
    void setBloomEnabled(bool enabled) override;

    RenderPipeline *getPipeline() const { return _pipeline; }

private:
    IntrusivePtr<RenderPipeline> _pipeline;
    bool _deferred{false};
    std::vector<scene::Camera *> _cameras; // reused every frame
};

} // namespace pipeline
} // namespace ox
