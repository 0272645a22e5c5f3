// Shader compilation, variants for macro patches and the batching scheme of a pass.

#include "base/Log.h"
#include "core/Root.h"
#include "shading/programs/PassUtils.h"
#include "shading/programs/ProgramLib.h"
#include "shading/programs/RenderGraphPrograms.h"
#include "gfx/base/GFXDevice.h"
#include "scene/Pass.h"

namespace ox::scene {

namespace {
// The device feature that allows instanced drawing.
constexpr auto INSTANCED_ARRAYS = static_cast<gfx::Feature>(1);
} // namespace

bool Pass::tryCompile() { return compileBase(); }

bool Pass::compileBase() {
    render::PipelineRuntime *pipeline = _root ? _root->getPipeline() : nullptr;
    if (!pipeline) return false;
    syncBatchingScheme();
    gfx::Shader *shader = shaderFor(_defines);
    OX_WARN_FAIL_IF(!shader, false, "create shader %s failed", _programName.c_str());
    _shader = shader;
    _pipelineLayout = programPipelineLayout();
    _hash = getPassHash(this);
    return true;
}

gfx::Shader *Pass::shaderFor(MacroRecord &defines) const {
    if (render::RenderGraphPrograms *graph = render::activeRenderGraphPrograms()) {
        return graph->getProgramVariant(_device, _phaseID, _programName, defines);
    }
    ProgramLib *lib = ProgramLib::getInstance();
    render::PipelineRuntime *pipeline = _root ? _root->getPipeline() : nullptr;
    return lib ? lib->getGFXShader(_device, _programName, defines, pipeline) : nullptr;
}

IntrusivePtr<gfx::PipelineLayout> Pass::programPipelineLayout() const {
    if (render::RenderGraphPrograms *graph = render::activeRenderGraphPrograms()) {
        return graph->getPipelineLayout(_device, _phaseID, _programName);
    }
    ProgramLib *lib = ProgramLib::getInstance();
    ITemplateInfo *templateInfo = lib ? lib->getTemplateInfo(_programName) : nullptr;
    return templateInfo ? templateInfo->pipelineLayout : nullptr;
}

void Pass::syncBatchingScheme() {
    markChanged();
    auto found = _defines.find("USE_INSTANCING");
    if (found == _defines.end()) {
        _batchingScheme = 0;
        return;
    }
    if (_device && _device->hasFeature(INSTANCED_ARRAYS) && macroRecordAsBool(found->second)) {
        _batchingScheme = 1;
        return;
    }
    found->second = false;
    _batchingScheme = 0;
}

gfx::Shader *Pass::getShaderVariant() { return getShaderVariant({}); }

gfx::Shader *Pass::getShaderVariant(const std::vector<IMacroPatch> &patches) {
    OX_WARN_FAIL_IF(!_shader && !tryCompile(), nullptr, "pass resources incomplete");
    if (patches.empty()) return _shader;
    // A blending pass keeps the transparency define for its later compiles and its hash.
    if (isBlend()) {
        MacroValue &transparency = _defines["OX_IS_TRANSPARENCY_PASS"];
        if (transparency != MacroValue(true)) {
            transparency = true;
            markChanged();
        }
    }
    // The patches go into a copy: a name they patch keeps the value the pass gave it.
    MacroRecord defines = _defines;
    for (const IMacroPatch &patch : patches) defines[patch.name] = patch.value;
    return shaderFor(defines);
}

gfx::DescriptorSetLayout *Pass::getLocalSetLayout() const {
    if (render::RenderGraphPrograms *graph = render::activeRenderGraphPrograms()) {
        return _device ? graph->getLocalDescriptorSetLayout(_device, _phaseID, _programName) : nullptr;
    }
    ProgramLib *lib = ProgramLib::getInstance();
    return lib && _device ? lib->getDescriptorSetLayout(_device, _programName, true) : nullptr;
}

} // namespace ox::scene
