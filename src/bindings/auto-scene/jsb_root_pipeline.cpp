#include "bindings/auto-scene/jsb_root_pipeline.h"

#include "bindings/auto-scene/jsb_scene_conversions.h"
#include "core/Root.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"

namespace ox::sbind {

bool setClassicPipeline(Root *root, pipeline::RenderPipeline *pipeline) {
    if (!pipeline) return root->setRenderPipeline(nullptr);
    const bool deferred = dynamic_cast<pipeline::DeferredPipeline *>(pipeline) != nullptr;
    return root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(pipeline, deferred));
}

bool retRootPipeline(se::Value &to, Root *root) {
    if (auto *adapter = dynamic_cast<pipeline::ClassicPipelineAdapter *>(root->getClassicPipeline())) {
        return retBound(to, adapter->getPipeline());
    }
    return retBound(to, root->getPipeline());
}

} // namespace ox::sbind
