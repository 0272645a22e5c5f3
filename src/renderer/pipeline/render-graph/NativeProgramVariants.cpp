#include <cctype>
#include <stdexcept>

#include "base/Log.h"
#include "base/MurmurMix.h"
#include "shading/programs/ProgramLib.h"
#include "gfx/base/GFXDevice.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"

namespace ox::render {

namespace {

uint32_t variantHash(uint32_t programHash, std::string_view macroText) {
    if (programHash == 0xFFFFFFFF) return 0xFFFFFFFF;
    return murmur3Block(programHash, murmur3Chars(0, macroText));
}

// Macro names and values go into shader text as "#define name value" lines.
bool isIdentifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
}

const ShaderProgramData *programDataOf(const LayoutGraphData &g, uint32_t phaseID, const std::string &name) {
    OX_FAIL_IF(phaseID >= g.numVertices() || kindOf(g.vertices[phaseID].handle) != 2, nullptr,
               "vertex %u is not a render phase", phaseID);
    const auto &phase = get(RenderPhaseTag{}, phaseID, g);
    const auto it = phase.programIndex.find(std::string_view(name));
    if (it == phase.programIndex.end()) return nullptr;
    return &phase.shaderPrograms.at(it->second);
}

} // namespace

const ProgramInfo *NativeProgramLibrary::findProgram(uint32_t phaseID, const std::string &name,
                                                     const char *&error) const {
    const auto group = programGroups.find(phaseID);
    if (group == programGroups.end()) {
        error = "phase not found";
        return nullptr;
    }
    const auto program = group->second.programs.find(std::string_view(name));
    if (program == group->second.programs.end()) {
        error = "program not found";
        return nullptr;
    }
    return &program->second;
}

const ProgramInfo &NativeProgramLibrary::programOrThrow(uint32_t phaseID, const std::string &name) const {
    const auto &group = programGroups.at(phaseID); // throws "flat_map::at key not found"
    const auto program = group.programs.find(std::string_view(name));
    if (program == group.programs.end()) throw std::invalid_argument("program not found");
    return program->second;
}

const ShaderProgramData *NativeProgramLibrary::findProgramData(uint32_t phaseID, const std::string &name) const {
    return programDataOf(layoutGraph, phaseID, name);
}

std::string NativeProgramLibrary::getKey(uint32_t phaseID, const std::string &programName,
                                         const MacroRecord &defines) const {
    const char *error = nullptr;
    const auto *program = findProgram(phaseID, programName, error);
    OX_FAIL_IF(program == nullptr, {}, "%s", error);
    return getVariantKey(program->programInfo, defines);
}

ProgramProxy *NativeProgramLibrary::getProgramVariant(gfx::Device *gfxDevice, uint32_t phaseID,
                                                      const std::string &name, MacroRecord &defines,
                                                      const std::string *key) {
    if (pipeline != nullptr) {
        for (const auto &[macro, value] : pipeline->getMacros()) defines[macro] = value;
    }
    const char *error = nullptr;
    auto *program = const_cast<ProgramInfo *>(findProgram(phaseID, name, error));
    OX_FAIL_IF(program == nullptr, nullptr, "%s", error);
    auto &variants = programGroups.find(phaseID)->second.variants;
    const auto &info = program->programInfo;
    const auto variantKey = key != nullptr ? *key : getVariantKey(info, defines);
    if (const auto it = variants.find(std::string_view(variantKey)); it != variants.end()) {
        return it->second.get();
    }

    const auto macros = prepareDefines(defines, info.defines);
    if (!macros) return nullptr; // logged
    std::string text = layoutGraph.constantMacros + info.constantMacros + "\n";
    for (const auto &macro : *macros) {
        OX_FAIL_IF(!isIdentifier(macro.name), nullptr,
                   "define name %s of program %s is not an identifier", macro.name.c_str(), name.c_str());
        text += "#define " + macro.name + " " + macro.value + "\n";
    }
    const auto *source = info.getSource(getDeviceShaderVersion(gfxDevice));
    auto &tmpl = program->shaderInfo;
    // Each stage is the macro text and then the program's source, with "#line 1" between them:
    // without it a compile message counts the macro lines too and names a line of the bundle's
    // text that is not the one at fault. The variant's hash is of the macro text alone.
    const std::string stagePrefix = text + "#line 1\n";
    if (source->compute) {
        tmpl.stages = {{gfx::ShaderStageFlagBit::COMPUTE, stagePrefix + *source->compute}};
    } else {
        tmpl.stages = {{gfx::ShaderStageFlagBit::VERTEX, stagePrefix + source->vert},
                       {gfx::ShaderStageFlagBit::FRAGMENT, stagePrefix + source->frag}};
    }
    tmpl.attributes = getActiveAttributes(
        info, std::vector<gfx::Attribute>(program->attributes.begin(), program->attributes.end()), defines);
    tmpl.name = getShaderInstanceName(name, *macros);
    tmpl.hash = variantHash(info.hash, text);

    IntrusivePtr<gfx::Shader> shader(gfxDevice->createShader(tmpl));
    OX_FAIL_IF(shader == nullptr, nullptr, "shader variant %s not created", tmpl.name.c_str());
    IntrusivePtr<ProgramProxy> proxy(new NativeProgramProxy(std::move(shader)));
    variants.emplace(makeString(variantKey, Allocator(variants.get_allocator())), proxy);
    return proxy.get();
}

ProgramProxy *NativeProgramLibrary::findProgramVariant(gfx::Device *gfxDevice, uint32_t phaseID,
                                                       const std::string &name, const MacroRecord &defines) {
    const char *error = nullptr;
    const ProgramInfo *program = findProgram(phaseID, name, error);
    OX_FAIL_IF(program == nullptr, nullptr, "%s", error);
    const std::string key =
        getVariantKey(program->programInfo, defines, pipeline != nullptr ? &pipeline->getMacros() : nullptr);
    const auto &variants = programGroups.find(phaseID)->second.variants;
    if (const auto it = variants.find(std::string_view(key)); it != variants.end()) return it->second.get();
    MacroRecord merged = defines;
    return getProgramVariant(gfxDevice, phaseID, name, merged, &key);
}

gfx::PipelineState *NativeProgramLibrary::getComputePipelineState(gfx::Device *gfxDevice, uint32_t phaseID,
                                                                  const std::string &name, MacroRecord &defines,
                                                                  const std::string *key) {
    auto *proxy = static_cast<NativeProgramProxy *>(getProgramVariant(gfxDevice, phaseID, name, defines, key));
    if (proxy == nullptr) return nullptr;
    if (proxy->pipelineState == nullptr) {
        const auto layout = getPipelineLayout(gfxDevice, phaseID, name);
        gfx::PipelineStateInfo info;
        info.shader = proxy->shader.get();
        info.pipelineLayout = layout.get();
        info.blendState.targets.emplace_back();
        info.bindPoint = gfx::PipelineBindPoint::COMPUTE;
        proxy->pipelineState = gfxDevice->createPipelineState(info);
    }
    return proxy->pipelineState.get();
}

gfx::DescriptorSetLayout *NativeProgramLibrary::getProgramDescriptorSetLayout(gfx::Device *gfxDevice,
                                                                              uint32_t phaseID,
                                                                              const std::string &name,
                                                                              UpdateFrequency frequency) {
    auto *data = const_cast<ShaderProgramData *>(findProgramData(phaseID, name));
    if (data == nullptr) return nullptr;
    const auto it = data->layout.descriptorSets.find(frequency);
    if (it == data->layout.descriptorSets.end()) return nullptr;
    auto &set = it->second;
    if (set.descriptorSetLayout == nullptr) {
        set.descriptorSetLayout = gfxDevice->createDescriptorSetLayout(set.descriptorSetLayoutInfo);
    }
    return set.descriptorSetLayout.get();
}

IntrusivePtr<gfx::PipelineLayout> NativeProgramLibrary::getPipelineLayout(gfx::Device *gfxDevice, uint32_t phaseID,
                                                                          const std::string &programName) {
    auto *data = const_cast<ShaderProgramData *>(findProgramData(phaseID, programName));
    if (data == nullptr) return emptyPipelineLayout;
    if (data->pipelineLayout != nullptr) return data->pipelineLayout;
    const auto parentID = parent(phaseID, layoutGraph);
    if (parentID == NULL_VERTEX) return emptyPipelineLayout;

    gfx::PipelineLayoutInfo info;
    const auto appendGraphSet = [&](uint32_t v, UpdateFrequency frequency) {
        if (const auto *set = findDescriptorSet(layoutGraph, v, frequency)) {
            if (set->descriptorSetLayout == nullptr) {
                OX_LOGE("descriptor set layout not initialized");
            } else {
                info.setLayouts.push_back(set->descriptorSetLayout.get());
            }
        }
    };
    const auto appendProgramSet = [&](UpdateFrequency frequency) {
        if (auto *layout = getProgramDescriptorSetLayout(gfxDevice, phaseID, programName, frequency)) {
            info.setLayouts.push_back(layout);
        }
    };
    appendGraphSet(parentID, UpdateFrequency::PER_PASS);
    appendProgramSet(UpdateFrequency::PER_BATCH);
    appendProgramSet(UpdateFrequency::PER_INSTANCE);
    appendGraphSet(phaseID, UpdateFrequency::PER_PHASE);
    // Looked up again: making the program's set layouts left the record where it was.
    data->pipelineLayout = gfxDevice->createPipelineLayout(info);
    return data->pipelineLayout;
}

const IntrusivePtr<gfx::DescriptorSetLayout> &NativeProgramLibrary::getMaterialDescriptorSetLayout(
    gfx::Device *gfxDevice, uint32_t phaseID, const std::string &programName) {
    if (getProgramDescriptorSetLayout(gfxDevice, phaseID, programName, UpdateFrequency::PER_BATCH) == nullptr) {
        return emptyDescriptorSetLayout;
    }
    const auto *data = findProgramData(phaseID, programName);
    return data->layout.descriptorSets.find(UpdateFrequency::PER_BATCH)->second.descriptorSetLayout;
}

const IntrusivePtr<gfx::DescriptorSetLayout> &NativeProgramLibrary::getLocalDescriptorSetLayout(
    gfx::Device * /*device*/, uint32_t /*phaseID*/, const std::string & /*programName*/) {
    return localDescriptorSetLayout;
}

const IProgramInfo &NativeProgramLibrary::getProgramInfo(uint32_t phaseID, const std::string &programName) const {
    return programOrThrow(phaseID, programName).programInfo;
}
const gfx::ShaderInfo &NativeProgramLibrary::getShaderInfo(uint32_t phaseID, const std::string &programName) const {
    return programOrThrow(phaseID, programName).shaderInfo;
}
const std::vector<int32_t> &NativeProgramLibrary::getBlockSizes(uint32_t phaseID,
                                                                const std::string &programName) const {
    return programOrThrow(phaseID, programName).blockSizes;
}
const HandleMap &NativeProgramLibrary::getHandleMap(uint32_t phaseID, const std::string &programName) const {
    return programOrThrow(phaseID, programName).handleMap;
}

uint32_t NativeProgramLibrary::getProgramID(uint32_t phaseID, const std::string &programName) const {
    if (phaseID < layoutGraph.numVertices() && kindOf(layoutGraph.vertices[phaseID].handle) == 2) {
        const auto &index = get(RenderPhaseTag{}, phaseID, layoutGraph).programIndex;
        const auto it = index.find(std::string_view(programName));
        if (it != index.end()) return it->second;
    }
    OX_LOGE("program not found");
    return 0xFFFFFFFF;
}

uint32_t NativeProgramLibrary::getDescriptorNameID(const std::string &name) const {
    if (const auto *id = findName(layoutGraph.descriptorIndex, name)) return id->value;
    OX_LOGE("descriptor name not found");
    return 0xFFFFFFFF;
}

const PmrString &NativeProgramLibrary::getDescriptorName(uint32_t nameID) const {
    return layoutGraph.localIDNames.at(nameID);
}

} // namespace ox::render
