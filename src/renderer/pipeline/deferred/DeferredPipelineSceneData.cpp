#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"

#include <string>

#include "base/Log.h"
#include "core/assets/EffectAsset.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Material.h"
#include "scene/Pass.h"

namespace ox::pipeline {

namespace {

constexpr const char *ANTIALIAS_MACRO = "ANTIALIAS_TYPE";

// Each pass compiled; a material whose effect is missing has none, and the stage that draws it
// then draws nothing: said once, here, rather than every frame.
IntrusivePtr<Material> newBuiltinMaterial(const char *uuid, const IMaterialInfo &info) {
    IntrusivePtr<Material> material(new Material());
    material->setUuid(uuid);
    material->initialize(info);
    const auto &passes = material->getPasses();
    OX_FAIL_IF(!passes || passes->empty(), material,
               "Built-in material %s has no passes (effect %s); its stage draws nothing.", uuid,
               info.effectName ? info.effectName->c_str() : "?");
    for (const auto &pass : *passes) pass->tryCompile();
    return material;
}

scene::Pass *passAt(const Material *material, uint32_t index) {
    if (!material) return nullptr;
    const auto &passes = material->getPasses();
    return passes && index < passes->size() ? (*passes)[index].get() : nullptr;
}

// Recompiles the pass against the current macros without telling its listeners, and returns its
// shader variant.
gfx::Shader *refresh(scene::Pass *pass) {
    if (!pass) return nullptr;
    pass->beginChangeStatesSilently();
    pass->tryCompile();
    pass->endChangeStatesSilently();
    return pass->getShaderVariant();
}

MacroRecord antiAliasingDefines(AntiAliasing value) {
    MacroRecord defines;
    defines[ANTIALIAS_MACRO] = static_cast<int32_t>(value);
    return defines;
}

} // namespace

DeferredPipelineSceneData::DeferredPipelineSceneData() = default;

DeferredPipelineSceneData::~DeferredPipelineSceneData() = default;

void DeferredPipelineSceneData::activate(gfx::Device *device) {
    PipelineSceneData::activate(device);
    initPipelinePassInfo();
}

void DeferredPipelineSceneData::updatePipelineSceneData() { updatePipelinePassInfo(); }

void DeferredPipelineSceneData::updatePipelinePassInfo() {
    updateBloomPass();
    updatePostProcessPass();
    updateDeferredPassInfo();
}

void DeferredPipelineSceneData::initPipelinePassInfo() {
    IMaterialInfo lighting;
    lighting.effectName = "pipeline/deferred-lighting";
    _lightingMaterial = newBuiltinMaterial("builtin-deferred-material", lighting);

    IMaterialInfo bloom;
    bloom.effectName = "pipeline/bloom";
    _bloomMaterial = newBuiltinMaterial("builtin-bloom-material", bloom);
    const auto &bloomPasses = _bloomMaterial->getPasses();
    const size_t bloomCount = bloomPasses ? bloomPasses->size() : 0;
    if (bloomCount > 0 && bloomCount < BLOOM_PASSES) {
        OX_LOGW("The bloom effect has %u passes, %u needed: bloom is off.", static_cast<uint32_t>(bloomCount),
                BLOOM_PASSES);
    }

    IMaterialInfo post;
    post.effectName = "pipeline/post-process";
    post.defines = antiAliasingDefines(_antiAliasing);
    _postProcessMaterial = newBuiltinMaterial("builtin-post-process-material", post);

    updateBloomPass();
    updatePostProcessPass();
    updateDeferredLightPass();
}

void DeferredPipelineSceneData::updatePostProcessPass() {
    if (!_postProcessMaterial) return;
    _postProcessPass = passAt(_postProcessMaterial, 0);
    _postProcessShader = refresh(_postProcessPass);
}

void DeferredPipelineSceneData::updateDeferredPassInfo() { updateDeferredLightPass(); }

void DeferredPipelineSceneData::updateDeferredLightPass() {
    if (!_lightingMaterial) return;
    if (RenderPipeline *pipeline = RenderPipeline::getInstance()) pipeline->setValue("OX_RECEIVE_SHADOW", int32_t{1});
    _lightingPass = passAt(_lightingMaterial, 0);
    _lightingShader = refresh(_lightingPass);
}

void DeferredPipelineSceneData::updateBloomPass() {
    if (!_bloomMaterial) return;
    const auto &passes = _bloomMaterial->getPasses();
    // Every iteration binds its own uniform buffer and input texture, so each needs a pass (and
    // descriptor set) of its own; an effect with fewer passes leaves bloom off.
    if (!passes || passes->size() < BLOOM_PASSES) {
        _bloomPrefilterPass = _bloomCombinePass = nullptr;
        _bloomPrefilterShader = _bloomCombineShader = _bloomDownsampleShader = _bloomUpsampleShader = nullptr;
        _bloomDownsamplePasses.clear();
        _bloomUpsamplePasses.clear();
        return;
    }
    _bloomDownsamplePasses.resize(BLOOM_ITERATIONS);
    _bloomUpsamplePasses.resize(BLOOM_ITERATIONS);
    _bloomPrefilterPass = passAt(_bloomMaterial, BLOOM_PREFILTER);
    _bloomPrefilterShader = refresh(_bloomPrefilterPass);
    for (uint32_t i = 0; i < BLOOM_ITERATIONS; ++i) {
        _bloomDownsamplePasses[i] = passAt(_bloomMaterial, BLOOM_DOWNSAMPLE + i);
        gfx::Shader *down = refresh(_bloomDownsamplePasses[i]);
        _bloomUpsamplePasses[i] = passAt(_bloomMaterial, BLOOM_UPSAMPLE + i);
        gfx::Shader *up = refresh(_bloomUpsamplePasses[i]);
        if (i == 0) {
            _bloomDownsampleShader = down;
            _bloomUpsampleShader = up;
        }
    }
    _bloomCombinePass = passAt(_bloomMaterial, BLOOM_COMBINE);
    _bloomCombineShader = refresh(_bloomCombinePass);
}

void DeferredPipelineSceneData::setAntiAliasing(AntiAliasing value) {
    _antiAliasing = value;
    if (!_postProcessMaterial) return;
    scene::Pass *old = passAt(_postProcessMaterial, 0);
    MacroRecord defines = old ? old->getDefines() : MacroRecord{};
    defines[ANTIALIAS_MACRO] = static_cast<int32_t>(value);
    IMaterialInfo info;
    info.effectAsset = _postProcessMaterial->getEffectAsset();
    info.defines = defines;
    IntrusivePtr<Material> material(new Material());
    material->setUuid(_postProcessMaterial->getUuid());
    material->initialize(info);
    if (const auto &passes = material->getPasses()) {
        for (const auto &pass : *passes) pass->tryCompile();
    }
    _postProcessMaterial = material;
    // The cached pass and shader pointed into the released material.
    updatePostProcessPass();
}

} // namespace ox::pipeline
