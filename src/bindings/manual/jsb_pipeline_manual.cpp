#include "bindings/manual/jsb_pipeline_manual.h"

#include "bindings/auto-pipeline/jsb_pipeline_conversions.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_gfx_conversions.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXShader.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "scene/Pass.h"

namespace {

// Each argument must be an object of its class: a missing or foreign one would hand the cache
// another object's memory as a pass, shader, render pass or input assembler.
template <typename T>
bool present(const se::Value &v, T **out) {
    return !v.isNullOrUndefined() && ox::bindgen::arg(v, out) && *out;
}

bool JSB_getOrCreatePipelineState(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 4) return ox::bindgen::wrongCount(__FILE__, __LINE__, args.size(), 4);
    ox::bindgen::ConvertedObjects converted;
    ox::scene::Pass *pass = nullptr;
    ox::gfx::Shader *shader = nullptr;
    ox::gfx::RenderPass *renderPass = nullptr;
    ox::gfx::InputAssembler *inputAssembler = nullptr;
    // Script passes the render pass before the input assembler; the cache takes them the other
    // way round.
    if (!present(args[0], &pass) || !present(args[1], &shader) || !present(args[2], &renderPass) ||
        !present(args[3], &inputAssembler)) {
        return ox::bindgen::conversionFailed(__FILE__, __LINE__, "JSB_getOrCreatePipelineState");
    }
    if (!converted.alive(__FILE__, __LINE__, "JSB_getOrCreatePipelineState")) return false;
    ox::gfx::PipelineState *state =
        ox::pipeline::PipelineStateManager::getOrCreatePipelineState(pass, shader, inputAssembler, renderPass, 0);
    return ox::bindgen::retPtr(s.result(), state);
}
SE_BIND_FUNC(JSB_getOrCreatePipelineState)

} // namespace

bool register_all_pipeline_manual(se::Object *global) { // NOLINT(readability-identifier-naming)
    // Views of a pipeline's parts end when any owner (script or the root) destroys the pipeline.
    ox::pipeline::RenderPipeline::partReleased = &ox::pbind::endPartViews;
    se::Object *nr = ox::bindgen::namespaceObject(global, "nr");
    if (!nr) return true;
    se::HandleObject manager(se::Object::createPlainObject());
    nr->setProperty("PipelineStateManager", se::Value(manager.get()));
    manager->defineFunction("getOrCreatePipelineState", SE_ENTRY(JSB_getOrCreatePipelineState));
    nr->decRef();
    return true;
}
