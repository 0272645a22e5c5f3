#pragma once

#include <cstdint>

#include "core/PipelineRuntime.h"
#include "core/RenderServices.h"
#include "core/Root.h"

namespace ox::scene {

// The root's active pipeline, or null while there is none (the scene settings then write no
// macro: the pipeline sets them from the scene when it activates it).
inline render::PipelineRuntime *activePipeline() {
    Root *root = Root::getInstance();
    return root ? root->getPipeline() : nullptr;
}

// The active pipeline's scene data, or null.
inline services::PipelineSceneData *activeSceneData() {
    render::PipelineRuntime *pipeline = activePipeline();
    return pipeline ? pipeline->getPipelineSceneData() : nullptr;
}

// Writes an integer global macro; true when it held another value (or none) before.
inline bool setGlobalMacro(render::PipelineRuntime &pipeline, const char *name, int32_t value) {
    const MacroRecord &macros = pipeline.getMacros();
    const auto it = macros.find(name);
    const bool same =
        it != macros.end() && std::holds_alternative<int32_t>(it->second) && std::get<int32_t>(it->second) == value;
    pipeline.setValue(name, value);
    return !same;
}

} // namespace ox::scene
