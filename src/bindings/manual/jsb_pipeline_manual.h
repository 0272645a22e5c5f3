#pragma once

namespace se {
class Object;
}

// The script door to the classic pipelines' pipeline-state cache: the plain object
// "PipelineStateManager" on "nr" with "getOrCreatePipelineState". Registers after the generated
// classic-pipeline module.
bool register_all_pipeline_manual(se::Object *global); // NOLINT(readability-identifier-naming)
