#include "renderer/pipeline/classic/RenderStage.h"

#include <utility>

#include "base/Log.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/RenderQueue.h"

namespace ox::pipeline {

RenderStageInfo opaqueThenTransparentStageInfo(std::string name, uint32_t priority) {
    RenderStageInfo stage;
    stage.name = std::move(name);
    stage.priority = priority;
    IntrusivePtr<RenderQueueDesc> opaque(new RenderQueueDesc());
    opaque->isTransparent = false;
    opaque->sortMode = 0;
    opaque->stages = {"default"};
    IntrusivePtr<RenderQueueDesc> transparent(new RenderQueueDesc());
    transparent->isTransparent = true;
    transparent->sortMode = 1;
    transparent->stages = {"default", "planarShadow"};
    stage.renderQueues = {opaque, transparent};
    return stage;
}

RenderStage::RenderStage() : _device(gfx::Device::getInstance()) {}

RenderStage::~RenderStage() {
    for (RenderQueue *queue : _renderQueues) delete queue;
    if (_pipeline) _pipeline->noteNaming(this, false);
    if (_flow) _flow->noteNaming(this, false);
}

void RenderStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    if (_pipeline != pipeline) {
        if (_pipeline) _pipeline->noteNaming(this, false);
        _pipeline = pipeline;
        if (_pipeline) _pipeline->noteNaming(this, true);
    }
    if (_flow != flow) {
        if (_flow) _flow->noteNaming(this, false);
        _flow = flow;
        if (_flow) _flow->noteNaming(this, true);
    }
    _outlived = false;
    if (pipeline && pipeline->getDevice()) _device = pipeline->getDevice();
}

bool RenderStage::canHost(const RenderPipeline *pipeline) {
    return pipeline && pipeline->getDevice() && pipeline->getPipelineSceneData();
}

void RenderStage::pipelineEnded() {
    _pipeline = nullptr;
    _outlived = true;
}

void RenderStage::flowEnded() {
    _flow = nullptr;
    _outlived = true;
}

bool RenderStage::canRender(const scene::Camera *camera) const {
    OX_WARN_FAIL_IF(_outlived && !_pipeline, false,
                    "RenderStage '%s': its pipeline has ended; it draws nothing", _name.c_str());
    return camera && canHost(_pipeline) && !_pipeline->getCommandBuffers().empty();
}

bool RenderStage::initialize(const RenderStageInfo &info) {
    _name = info.name;
    _priority = info.priority;
    _tag = info.tag;
    return true;
}

void RenderStage::destroy() {
    for (RenderQueue *queue : _renderQueues) delete queue;
    _renderQueues.clear();
    _filledAtVersion = 0;
    _renderQueueDescriptors.clear();
}

void RenderStage::createRenderQueues(bool useOcclusionQuery) {
    for (RenderQueue *queue : _renderQueues) delete queue;
    _renderQueues.clear();
    _filledAtVersion = 0;
    for (const auto &desc : _renderQueueDescriptors) {
        // An empty slot from script still takes its place, as a queue that admits nothing, so
        // the queues keep the indices stages read them by.
        RenderQueueCreateInfo info;
        info.isTransparent = desc && desc->isTransparent;
        info.phases = desc ? convertPhase(desc->stages) : 0;
        info.sortFunc = desc && desc->sortMode == 1 ? transparentCompareFn : opaqueCompareFn;
        _renderQueues.push_back(new RenderQueue(_pipeline, std::move(info), useOcclusionQuery));
    }
}

void RenderStage::findQueuesFor(uint32_t phase) {
    for (const bool blended : {false, true}) {
        _queuesFor[blended].clear();
        for (RenderQueue *queue : _renderQueues) {
            if (queue->admits(blended, phase)) _queuesFor[blended].push_back(queue);
        }
    }
}


bool RenderStage::queuesStillHold() {
    const PipelineSceneData *data = _pipeline ? _pipeline->getPipelineSceneData() : nullptr;
    if (!data || _filledAtVersion == 0 || _filledAtVersion != data->getRenderObjectsVersion() ||
        _filledAtConfirmation == data->getRenderObjectsConfirmations() || _filledSizes.size() != _renderQueues.size()) {
        return false;
    }
    for (size_t i = 0; i < _renderQueues.size(); ++i) {
        if (_renderQueues[i]->getQueue().size() != _filledSizes[i]) return false;
    }
    _filledAtConfirmation = data->getRenderObjectsConfirmations();
    return true;
}

void RenderStage::noteQueuesFilled() {
    const PipelineSceneData *data = _pipeline ? _pipeline->getPipelineSceneData() : nullptr;
    _filledAtVersion = data ? data->getRenderObjectsVersion() : 0;
    _filledAtConfirmation = data ? data->getRenderObjectsConfirmations() : 0;
    _filledSizes.clear();
    for (const RenderQueue *queue : _renderQueues) _filledSizes.push_back(queue->getQueue().size());
}

} // namespace ox::pipeline
