#pragma once
// The root runs a classic pipeline through an adapter of its own; script hands it, and reads back,
// the pipeline object itself.

#include "script/jswrapper/v8/Value.h"
#include "renderer/pipeline/classic/RenderPipeline.h"

namespace ox {
class Root;
} // namespace ox

namespace ox::sbind {

// Null selects the render-graph pipeline, as the argument-less form does.
bool setClassicPipeline(Root *root, pipeline::RenderPipeline *pipeline);

// The classic pipeline script handed over, else the root's pipeline runtime, else null.
bool retRootPipeline(se::Value &to, Root *root);

} // namespace ox::sbind
