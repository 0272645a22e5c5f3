#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"

#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"
#include "scene/Model.h"

namespace ox::pipeline {

ClassicPipelineAdapter::ClassicPipelineAdapter(RenderPipeline *pipeline, bool deferred)
: _pipeline(pipeline), _deferred(deferred) {}

ClassicPipelineAdapter::~ClassicPipelineAdapter() = default;

bool ClassicPipelineAdapter::activate(gfx::Swapchain *swapchain) { return _pipeline->activate(swapchain); }
bool ClassicPipelineAdapter::destroy() { return _pipeline->destroy(); }

// The root's windows hold the render-side cameras; the list is the root's, sorted by priority.
void ClassicPipelineAdapter::render(const std::vector<services::Camera *> &cameras) {
    _cameras.clear();
    for (services::Camera *camera : cameras) _cameras.push_back(static_cast<scene::Camera *>(camera));
    _pipeline->render(_cameras);
}

void ClassicPipelineAdapter::onGlobalPipelineStateChanged() { _pipeline->onGlobalPipelineStateChanged(); }
gfx::DescriptorSetLayout *ClassicPipelineAdapter::getDescriptorSetLayout() const {
    return _pipeline->getDescriptorSetLayout();
}
float ClassicPipelineAdapter::getShadingScale() const { return _pipeline->getShadingScale(); }
void ClassicPipelineAdapter::setShadingScale(float scale) { _pipeline->setShadingScale(scale); }
gfx::Device *ClassicPipelineAdapter::getDevice() const { return _pipeline->getDevice(); }
MacroRecord &ClassicPipelineAdapter::getMacros() { return _pipeline->getMacros(); }
GlobalDSManager *ClassicPipelineAdapter::getGlobalDSManager() const { return _pipeline->getGlobalDSManager(); }
gfx::DescriptorSet *ClassicPipelineAdapter::getDescriptorSet() const { return _pipeline->getDescriptorSet(); }
const std::vector<gfx::CommandBuffer *> &ClassicPipelineAdapter::getCommandBuffers() const {
    return _pipeline->getCommandBuffers();
}
services::PipelineSceneData *ClassicPipelineAdapter::getPipelineSceneData() const {
    return _pipeline->getPipelineSceneData();
}
const std::string &ClassicPipelineAdapter::getConstantMacros() const { return _pipeline->getConstantMacros(); }
services::Model *ClassicPipelineAdapter::getProfiler() const { return _pipeline->getProfiler(); }
void ClassicPipelineAdapter::setProfiler(services::Model *profiler) {
    _pipeline->setProfiler(static_cast<scene::Model *>(profiler));
}
void ClassicPipelineAdapter::resetRenderQueue(bool reset) { _pipeline->resetRenderQueue(reset); }
bool ClassicPipelineAdapter::isRenderQueueReset() const { return _pipeline->isRenderQueueReset(); }
void ClassicPipelineAdapter::setClusterEnabled(bool enabled) { _pipeline->setClusterEnabled(enabled); }
void ClassicPipelineAdapter::setBloomEnabled(bool enabled) { _pipeline->setBloomEnabled(enabled); }

} // namespace ox::pipeline
