// Shader compilation, variants for macro patches and the batching scheme of a pass.

#include "base/Log.h"
#include "core/Root.h"
#include "renderer/core/PassUtils.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/gfx-base/GFXDevice.h"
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
    ProgramLib *lib = ProgramLib::getInstance();
    gfx::Shader *shader = lib ? lib->getGFXShader(_device, _programName, _defines, pipeline) : nullptr;
    if (!shader) {
        OX_LOGW("create shader %s failed", _programName.c_str());
        return false;
    }
    _shader = shader;
    ITemplateInfo *templateInfo = lib->getTemplateInfo(_programName);
    _pipelineLayout = templateInfo ? templateInfo->pipelineLayout : nullptr;
    _hash = getPassHash(this);
    return true;
}

void Pass::syncBatchingScheme() {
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
    if (!_shader && !tryCompile()) {
        OX_LOGW("pass resources incomplete");
        return nullptr;
    }
    if (patches.empty()) return _shader;
    // The patches go into a copy: the pass keeps the defines it compiles with.
    MacroRecord defines = _defines;
    for (const IMacroPatch &patch : patches) defines[patch.name] = patch.value;
    if (isBlend()) defines["OX_IS_TRANSPARENCY_PASS"] = true;
    ProgramLib *lib = ProgramLib::getInstance();
    render::PipelineRuntime *pipeline = _root ? _root->getPipeline() : nullptr;
    return lib ? lib->getGFXShader(_device, _programName, defines, pipeline) : nullptr;
}

gfx::DescriptorSetLayout *Pass::getLocalSetLayout() const {
    ProgramLib *lib = ProgramLib::getInstance();
    return lib && _device ? lib->getDescriptorSetLayout(_device, _programName, true) : nullptr;
}

} // namespace ox::scene
