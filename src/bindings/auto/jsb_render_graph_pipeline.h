#pragma once
// The render-graph pipeline as script sees it. Its script class belongs to a module built over the
// render graph, above the modules that hand the pipeline out (the root's "customPipeline"): that
// module installs its conversion when it registers, and until then the pipeline reads as null.

#include "script/jswrapper/v8/Value.h"

namespace ox::render {
class Pipeline;
} // namespace ox::render

namespace ox::bindgen {

using RenderGraphPipelineConversion = bool (*)(se::Value &to, render::Pipeline *pipeline);

void setRenderGraphPipelineConversion(RenderGraphPipelineConversion conversion);
bool retRenderGraphPipeline(se::Value &to, render::Pipeline *pipeline);

} // namespace ox::bindgen
