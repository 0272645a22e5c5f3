#include "renderer/pipeline/classic/RenderFlow.h"

#include <algorithm>

#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox::pipeline {

RenderFlow::RenderFlow() = default;
RenderFlow::~RenderFlow() {
    namePipeline(nullptr);
    for (RenderStage *stage : _namingStages) stage->flowEnded();
}

void RenderFlow::namePipeline(RenderPipeline *pipeline) {
    if (_pipeline == pipeline) return;
    if (_pipeline) _pipeline->noteNaming(this, false);
    _pipeline = pipeline;
    if (_pipeline) _pipeline->noteNaming(this, true);
}

void RenderFlow::noteNaming(RenderStage *stage, bool naming) {
    std::erase(_namingStages, stage);
    if (naming) _namingStages.push_back(stage);
}

// Script builds the list and may leave empty slots in it: they stay, as script reads them back,
// and every walk below passes over them.
void RenderFlow::setStages(const RenderStageList &stages) { _stages = stages; }

bool RenderFlow::initialize(const RenderFlowInfo &info) {
    _name = info.name;
    _priority = info.priority;
    _tag = info.tag;
    setStages(info.stages);
    return true;
}

void RenderFlow::activate(RenderPipeline *pipeline) {
    namePipeline(pipeline);
    // By priority, empty slots last.
    std::stable_sort(_stages.begin(), _stages.end(), [](const IntrusivePtr<RenderStage> &a, const IntrusivePtr<RenderStage> &b) {
        if (!a || !b) return a && !b;
        return a->getPriority() < b->getPriority();
    });
    for (const auto &stage : _stages) {
        if (stage) stage->activate(pipeline, this);
    }
}

void RenderFlow::render(scene::Camera *camera) {
    for (const auto &stage : _stages) {
        if (stage) stage->render(camera);
    }
}

void RenderFlow::destroy() {
    for (const auto &stage : _stages) {
        if (stage) stage->destroy();
    }
    _stages.clear();
}

RenderStage *RenderFlow::getRenderstageByName(const std::string &name) const {
    for (const auto &stage : _stages) {
        if (stage && stage->getName() == name) return stage;
    }
    return nullptr;
}

} // namespace ox::pipeline
