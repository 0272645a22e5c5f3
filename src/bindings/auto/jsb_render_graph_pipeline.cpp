#include "bindings/auto/jsb_render_graph_pipeline.h"

namespace ox::bindgen {

namespace {
RenderGraphPipelineConversion installed{nullptr};
} // namespace

void setRenderGraphPipelineConversion(RenderGraphPipelineConversion conversion) { installed = conversion; }

bool retRenderGraphPipeline(se::Value &to, render::Pipeline *pipeline) {
    if (!pipeline || !installed) {
        to.setNull();
        return true;
    }
    return installed(to, pipeline);
}

} // namespace ox::bindgen
