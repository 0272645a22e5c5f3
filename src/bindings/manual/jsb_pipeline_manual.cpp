#include "bindings/auto/jsb_pipeline_manual_auto.h"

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

} // namespace

namespace ox::pipeline_manual {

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
// What the classic-pipeline module's manual registrar ends with: the pipeline-part views' ending
// and the plain object "PipelineStateManager" on "nr".
bool registerExtras(se::Object *global) {
    // Views of a pipeline's parts end when any owner (script or the root) destroys the pipeline.
    ox::pipeline::RenderPipeline::partReleased = &ox::pbind::endPartViews;
    se::HandleObject nr(ox::bindgen::namespaceObject(global, "nr"));
    se::HandleObject manager(se::Object::createPlainObject());
    if (!nr.get() || !manager.get()) return true;
    nr->setProperty("PipelineStateManager", se::Value(manager.get()));
    return jsb_pipeline_define_PipelineStateManager(manager.get());
}

} // namespace ox::pipeline_manual
