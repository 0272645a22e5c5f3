#include "shading/programs/ProgramLib.h"

#include <algorithm>

#include "base/EngineEvents.h"
#include "base/Log.h"
#include "core/PipelineRuntime.h"
#include "core/Root.h"
#include "core/assets/EffectAsset.h"
#include "shading/programs/PassUtils.h"
#include "shading/programs/RenderGraphPrograms.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"

namespace ox {

ProgramLib *ProgramLib::instance = nullptr;

namespace {

// How effect assets reach a library: while a render-graph module is active its library takes
// every effect (materials then ask it for their programs) and builds variants on demand;
// otherwise this library registers the effect and precompiles on the root's device and pipeline.
class EffectLoader final : public EffectProgramLibrary {
public:
    void registerEffect(EffectAsset *effect) override {
        if (render::RenderGraphPrograms *graph = render::activeRenderGraphPrograms()) {
            graph->addEffect(effect);
        } else if (ProgramLib *lib = ProgramLib::getInstance()) {
            lib->registerEffect(effect);
        }
    }
    void buildVariant(const std::string &name, MacroRecord &defines) override {
        if (render::activeRenderGraphPrograms()) return;
        ProgramLib *lib = ProgramLib::getInstance();
        Root *root = Root::getInstance();
        OX_WARN_FAIL_IF(!lib || !root, , "ProgramLib: no library or root, variant of %s not built", name.c_str());
        lib->getGFXShader(root->getDevice(), name, defines, root->getPipeline());
    }
};

EffectLoader effectLoader;

using gfx::DescriptorType;

gfx::DescriptorSetLayoutBinding binding(uint32_t number, DescriptorType type, uint32_t count,
                                        gfx::ShaderStageFlagBit stages) {
    gfx::DescriptorSetLayoutBinding b;
    b.binding = number;
    b.descriptorType = type;
    b.count = count;
    b.stageFlags = stages;
    return b;
}

void buildTemplateInfo(const IProgramInfo &tmpl, ITemplateInfo &info) {
    const uint32_t set = pipeline::materialSet;
    info.samplerStartBinding = static_cast<int32_t>(tmpl.blocks.size());
    auto &si = info.shaderInfo;
    for (const auto &block : tmpl.blocks) {
        uint32_t size = 0;
        for (const auto &m : block.members) size += gfx::getTypeSize(m.type) * m.count;
        info.blockSizes.push_back(static_cast<int32_t>(size));
        info.bindings.push_back(binding(block.binding, DescriptorType::UNIFORM_BUFFER, 1, block.stageFlags));
        si.blocks.push_back({set, block.binding, block.name, block.members, 1, 0});
    }
    for (const auto &st : tmpl.samplerTextures) {
        info.bindings.push_back(binding(st.binding, DescriptorType::SAMPLER_TEXTURE, st.count, st.stageFlags));
        si.samplerTextures.push_back({set, st.binding, st.name, st.type, st.count, 0});
    }
    for (const auto &s : tmpl.samplers) {
        info.bindings.push_back(binding(s.binding, DescriptorType::SAMPLER, s.count, s.stageFlags));
        si.samplers.push_back({set, s.binding, s.name, s.count, 0});
    }
    for (const auto &t : tmpl.textures) {
        info.bindings.push_back(binding(t.binding, DescriptorType::TEXTURE, t.count, t.stageFlags));
        si.textures.push_back({set, t.binding, t.name, t.type, t.count, 0});
    }
    for (const auto &b : tmpl.buffers) {
        info.bindings.push_back(binding(b.binding, DescriptorType::STORAGE_BUFFER, 1, b.stageFlags));
        si.buffers.push_back({set, b.binding, b.name, 1, b.memoryAccess, 0});
    }
    for (const auto &img : tmpl.images) {
        info.bindings.push_back(binding(img.binding, DescriptorType::STORAGE_IMAGE, img.count, img.stageFlags));
        si.images.push_back({set, img.binding, img.name, img.type, img.count, img.memoryAccess, 0});
    }
    for (const auto &in : tmpl.subpassInputs) {
        info.bindings.push_back(binding(in.binding, DescriptorType::INPUT_ATTACHMENT, in.count, in.stageFlags));
        si.subpassInputs.push_back({set, in.binding, in.name, in.count, 0});
    }
    for (const auto &a : tmpl.attributes) {
        info.gfxAttributes.push_back({a.name, a.format, a.isNormalized, 0, a.isInstanced, a.location});
    }
}

template <typename T>
const T *findByName(const std::unordered_map<std::string, T> &map, const std::string &name) {
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

const gfx::DescriptorSetLayoutBinding *findBinding(const pipeline::DescriptorSetLayoutInfos &layout,
                                                   uint32_t number) {
    const auto it = std::find_if(layout.bindings.begin(), layout.bindings.end(),
                                 [number](const auto &b) { return b.binding == number; });
    return it == layout.bindings.end() ? nullptr : &*it;
}

// Puts the built-in blocks and sampler textures the layout tables know in front of the
// program's own, in their declared order.
void addBuiltinBindings(const IProgramInfo &tmpl, ITemplateInfo &info, const pipeline::DescriptorSetLayoutInfos &layout,
                        const char *kind) {
    const IBuiltinInfo &group = std::string(kind) == "globals" ? tmpl.builtins.globals : tmpl.builtins.locals;
    std::vector<gfx::UniformBlock> blocks;
    for (const auto &builtin : group.blocks) {
        const auto *block = findByName(layout.blocks, builtin.name);
        if (!block || !findBinding(layout, block->binding)) {
            OX_LOGW("builtin UBO '%s' not available !", builtin.name.c_str());
            continue;
        }
        blocks.push_back(*block);
    }
    auto &siBlocks = info.shaderInfo.blocks;
    siBlocks.insert(siBlocks.begin(), blocks.begin(), blocks.end());

    constexpr uint32_t SAMPLER_KINDS = 0x1F0;
    std::vector<gfx::UniformSamplerTexture> samplers;
    for (const auto &builtin : group.samplerTextures) {
        const auto *sampler = findByName(layout.samplers, builtin.name);
        const auto *entry = sampler ? findBinding(layout, sampler->binding) : nullptr;
        if (!entry || !(static_cast<uint32_t>(entry->descriptorType) & SAMPLER_KINDS)) {
            OX_LOGW("builtin samplerTexture '%s' not available !", builtin.name.c_str());
            continue;
        }
        samplers.push_back(*sampler);
    }
    auto &siSamplers = info.shaderInfo.samplerTextures;
    siSamplers.insert(siSamplers.begin(), samplers.begin(), samplers.end());
}

// Whether the instance name holds the segment "|<name><value>" whole.
bool hasSegment(const std::string &instanceName, const std::string &segment) {
    size_t pos = 0;
    while ((pos = instanceName.find('|' + segment, pos)) != std::string::npos) {
        const size_t end = pos + 1 + segment.size();
        if (end == instanceName.size() || instanceName[end] == '|') return true;
        pos = end;
    }
    return false;
}

} // namespace

ProgramLib::ProgramLib() {
    _templates.max_load_factor(1.0F);
    _cache.max_load_factor(1.0F);
    _templateInfos.max_load_factor(1.0F);
    instance = this;
    EffectAsset::setProgramLibrary(&effectLoader);
}

ProgramLib::~ProgramLib() {
    event::broadcast<events::ObjectEnding>(static_cast<const void *>(this));
    if (EffectAsset::getProgramLibrary() == &effectLoader) EffectAsset::setProgramLibrary(nullptr);
    instance = nullptr;
    _templateInfos.clear();
    _cache.clear();
    _templates.clear();
}

void ProgramLib::registerEffect(EffectAsset *effect) {
    if (!effect) return;
    for (auto &shader : effect->shaders) {
        if (IProgramInfo *tmpl = define(shader)) tmpl->effectName = effect->getName();
    }
    render::addEffectDefaultProperties(effect->techniques);
}

IProgramInfo *ProgramLib::define(IShaderInfo &shader) {
    const auto existing = _templates.find(shader.name);
    if (existing != _templates.end() && existing->second.hash == shader.hash) return &existing->second;

    IProgramInfo prepared;
    prepared.copyFrom(shader);
    // A define the macros cannot be made of is reported where it is found.
    if (!render::populateMacros(prepared)) return nullptr;
    IProgramInfo &tmpl = _templates[shader.name];
    const std::string effectName = tmpl.effectName;
    tmpl = std::move(prepared);
    tmpl.effectName = effectName;

    if (_templateInfos.count(tmpl.hash)) return &tmpl;
    ITemplateInfo &info = _templateInfos[tmpl.hash];
    buildTemplateInfo(tmpl, info);
    addBuiltinBindings(tmpl, info, pipeline::localDescriptorSetLayout, "locals");
    info.shaderInfo.stages = {{gfx::ShaderStageFlagBit::VERTEX, ""}, {gfx::ShaderStageFlagBit::FRAGMENT, ""}};
    info.handleMap = render::genHandles(tmpl);
    return &tmpl;
}

IProgramInfo *ProgramLib::getTemplate(const std::string &name) {
    const auto it = _templates.find(name);
    return it == _templates.end() ? nullptr : &it->second;
}

bool ProgramLib::hasProgram(const std::string &name) const { return _templates.count(name) != 0; }

ITemplateInfo *ProgramLib::getTemplateInfo(const std::string &name) {
    const IProgramInfo *tmpl = getTemplate(name);
    if (!tmpl) return nullptr;
    const auto it = _templateInfos.find(tmpl->hash);
    return it == _templateInfos.end() ? nullptr : &it->second;
}

gfx::DescriptorSetLayout *ProgramLib::getDescriptorSetLayout(gfx::Device *device, const std::string &name,
                                                             bool isLocal) {
    ITemplateInfo *info = getTemplateInfo(name);
    if (!info || !device) return nullptr;
    if (info->setLayouts.empty()) {
        info->setLayouts.resize(3);
        info->setLayouts[pipeline::materialSet] = device->createDescriptorSetLayout({info->bindings});
        info->setLayouts[pipeline::localSet] =
            device->createDescriptorSetLayout({pipeline::localDescriptorSetLayout.bindings});
    }
    return info->setLayouts[isLocal ? pipeline::localSet : pipeline::materialSet];
}

std::string ProgramLib::getKey(const std::string &name, const MacroRecord &defines) {
    const IProgramInfo *tmpl = getTemplate(name);
    OX_WARN_FAIL_IF(!tmpl, {}, "ProgramLib: program %s is not registered", name.c_str());
    return render::getVariantKey(*tmpl, defines);
}

void ProgramLib::destroyShaderByDefines(const MacroRecord &defines) {
    if (defines.empty()) return;
    std::vector<std::string> segments;
    for (const auto &[name, value] : defines) segments.push_back(name + macroRecordAsString(value));
    std::vector<std::string> keys;
    for (const auto &[key, shader] : _cache) {
        const std::string &instanceName = shader->getName();
        if (std::all_of(segments.begin(), segments.end(),
                        [&](const std::string &s) { return hasSegment(instanceName, s); })) {
            keys.push_back(key);
        }
    }
    for (const auto &key : keys) {
        OX_LOGD("destroyed shader %s", key.c_str());
        _cache[key]->destroy();
        _cache.erase(key);
    }
}

gfx::Shader *ProgramLib::getGFXShader(gfx::Device *device, const std::string &name, MacroRecord &defines,
                                      render::PipelineRuntime *pipeline, std::string *key) {
    OX_FAIL_IF(!device || !pipeline, nullptr, "ProgramLib: a shader needs a device and a pipeline");
    for (const auto &[macro, value] : pipeline->getMacros()) defines[macro] = value;

    IProgramInfo *tmpl = getTemplate(name);
    // The template's info by its hash: one name look-up per call, not two.
    const auto infoIt = tmpl ? _templateInfos.find(tmpl->hash) : _templateInfos.end();
    ITemplateInfo *info = infoIt == _templateInfos.end() ? nullptr : &infoIt->second;
    OX_WARN_FAIL_IF(!tmpl || !info, nullptr, "ProgramLib: program %s is not registered", name.c_str());
    const std::string computedKey = key ? std::string() : render::getVariantKey(*tmpl, defines);
    const std::string &variantKey = key ? *key : computedKey;
    if (const auto it = _cache.find(variantKey); it != _cache.end()) return it->second;

    if (!info->pipelineLayout) {
        getDescriptorSetLayout(device, name);
        addBuiltinBindings(*tmpl, *info, pipeline::globalDescriptorSetLayout, "globals");
        info->setLayouts[pipeline::globalSet] = pipeline->getDescriptorSetLayout();
        gfx::PipelineLayoutInfo layoutInfo;
        for (const auto &layout : info->setLayouts) layoutInfo.setLayouts.push_back(layout.get());
        info->pipelineLayout = device->createPipelineLayout(layoutInfo);
    }

    const auto macros = render::prepareDefines(defines, tmpl->defines);
    if (!macros) return nullptr; // the define that has no value is reported where it is found
    std::string prefix = pipeline->getConstantMacros() + tmpl->constantMacros + '\n';
    for (const auto &m : *macros) prefix += "#define " + m.name + ' ' + m.value + '\n';

    const IShaderSource *source = tmpl->getSource(getDeviceShaderVersion(device));
    auto &si = info->shaderInfo;
    // Compile messages count lines in the effect's own text, not in the defines put before it.
    prefix += "#line 1\n";
    si.stages[0].source = prefix + source->vert;
    si.stages[1].source = prefix + source->frag;
    si.attributes = render::getActiveAttributes(*tmpl, info->gfxAttributes, defines);
    si.name = render::getShaderInstanceName(name, *macros);
    si.hash = tmpl->hash;

    gfx::Shader *shader = device->createShader(si);
    OX_FAIL_IF(!shader, nullptr, "ProgramLib: the device made no shader for %s", si.name.c_str());
    _cache[variantKey] = shader;
    return shader;
}

const char *getDeviceShaderVersion(const gfx::Device *device) {
    switch (device ? static_cast<uint32_t>(device->getGfxAPI()) : 0U) {
        case 1:
        case 6: return "glsl1";
        case 2:
        case 7: return "glsl3";
        default: return "glsl4";
    }
}

} // namespace ox
