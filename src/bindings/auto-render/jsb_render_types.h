#pragma once

// What the generated render-graph module names: the pipeline and builder interfaces, the factory
// with its rendering module, and the two builder interfaces of script-side pipelines, which no
// engine class implements (their script objects never carry a native object).

#include <cstdint>
#include <vector>

#include "core/PipelineRuntime.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/RenderBuilders.h"
#include "renderer/pipeline/render-graph/RenderPipeline.h"

namespace ox::render {

class PipelinePassBuilder {
public:
    virtual ~PipelinePassBuilder() = default;
    virtual uint32_t getConfigOrder() const = 0;
    virtual uint32_t getRenderOrder() const = 0;
};

class PipelineBuilder {
public:
    virtual ~PipelineBuilder() = default;
    virtual void windowResize(BasicPipeline *pipeline, scene::RenderWindow *window, scene::Camera *camera,
                              uint32_t width, uint32_t height) = 0;
    virtual void setup(const std::vector<scene::Camera *> &cameras, BasicPipeline *pipeline) = 0;
    virtual void onGlobalPipelineStateChanged() = 0;
};

} // namespace ox::render
