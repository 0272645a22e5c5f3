#include "gfx/metal/MTLShader.h"

#include "base/Log.h"
#include "base/SpirvInstructions.h"

#include <spirv_cross/spirv_msl.hpp>

#include <exception>

namespace ox::gfx::mu {

namespace {

// Vulkan runs the SPIR-V, so the renumbered output locations go into its words as well.
void setLocation(std::vector<uint32_t> &words, uint32_t id, uint32_t location) {
    for (const spirv::Instruction<uint32_t> in : spirv::instructions(words)) {
        if (in.op == spv::OpDecorate && in.wordCount >= 4 && in[1] == id && in[2] == spv::DecorationLocation) {
            in[3] = location;
        }
    }
}

void addBinding(spirv_cross::CompilerMSL &msl, spv::ExecutionModel model, uint32_t set, uint32_t binding,
                const OXMTLGPUResourceIndices &indices, OXMTLStageTranslation &out) {
    spirv_cross::MSLResourceBinding b;
    b.stage = model;
    b.desc_set = set;
    b.binding = binding;
    b.count = 0;
    b.msl_buffer = indices.buffer;
    b.msl_texture = indices.texture;
    b.msl_sampler = indices.sampler;
    msl.add_msl_resource_binding(b);
    out.bindings.push_back({set, binding, indices.buffer, indices.texture, indices.sampler});
}

// What the binding steps of one stage's translation share.
struct StageTranslation {
    spirv_cross::CompilerMSL &msl;
    spv::ExecutionModel model;
    ShaderStageFlagBit stage;
    OXMTLGPUShader &gpu;
    OXMTLStageTranslation &out;
};

// Uniform and storage buffers: one buffer index per set and binding, shared by the stages.
void bindBuffer(const StageTranslation &t, const spirv_cross::Resource &r, uint32_t maxBuffers) {
    const uint32_t set = t.msl.get_decoration(r.id, spv::DecorationDescriptorSet);
    const uint32_t binding = t.msl.get_decoration(r.id, spv::DecorationBinding);
    const uint64_t size = t.msl.get_declared_struct_size(t.msl.get_type(r.base_type_id));
    if (binding >= maxBuffers) {
        OX_LOGE("Implementation limits: %s binding at %d, should not use more than %d entries in the buffer "
                "argument table",
                r.name.c_str(), static_cast<int>(binding), static_cast<int>(maxBuffers));
    }
    OXMTLGPUShader &gpu = t.gpu;
    const uint32_t key = metalBindingKey(set, binding);
    auto found = gpu.metalIndices.find(key);
    if (found == gpu.metalIndices.end()) {
        gpu.bufferBindings[key] = {r.name, set, binding, gpu.nextBufferIndex, t.stage, size};
        found = gpu.metalIndices.emplace(key, OXMTLGPUResourceIndices{gpu.nextBufferIndex, 0, 0}).first;
        ++gpu.nextBufferIndex;
    } else {
        OXMTLGPUBufferBinding &existing = gpu.bufferBindings[key];
        existing.stages |= t.stage;
        found->second.buffer = existing.mappedBinding;
    }
    addBinding(t.msl, t.model, set, binding, found->second, t.out);
}

// Sampled images: each element of a texture array takes an index of its own; texture indices
// start after the subpass inputs (offset).
bool bindSampledImages(const StageTranslation &t, const spirv_cross::ShaderResources &resources, uint32_t offset,
                       uint32_t maxSamplers) {
    uint32_t samplerSlots = 0;
    for (const auto &r : resources.sampled_images) {
        const auto &type = t.msl.get_type(r.type_id);
        samplerSlots += type.array.empty() ? 1 : type.array[0];
    }
    OX_FAIL_IF(samplerSlots > maxSamplers, false,
               "Implementation limits: Should not use more than %d entries in the sampler state argument table",
               static_cast<int>(maxSamplers));
    OXMTLGPUShader &gpu = t.gpu;
    for (const auto &r : resources.sampled_images) {
        const uint32_t set = t.msl.get_decoration(r.id, spv::DecorationDescriptorSet);
        const uint32_t binding = t.msl.get_decoration(r.id, spv::DecorationBinding);
        const auto &type = t.msl.get_type(r.type_id);
        const uint32_t elements = type.array.empty() ? 1 : type.array[0];
        if (elements == 0 || (!type.array.empty() && !type.array_size_literal[0])) continue;
        const uint32_t key = metalBindingKey(set, binding);
        auto found = gpu.metalIndices.find(key);
        if (found == gpu.metalIndices.end()) {
            // The sampler index counts from 0, the texture index after the subpass inputs.
            const uint32_t tex = gpu.nextTextureIndex + offset;
            found = gpu.metalIndices.emplace(key, OXMTLGPUResourceIndices{0, tex, gpu.nextTextureIndex}).first;
            for (uint32_t e = 0; e < elements; ++e) {
                gpu.textureBindings[tex + e] = {r.name, set, binding + e, tex + e, gpu.nextTextureIndex + e, t.stage};
            }
            gpu.nextTextureIndex += elements;
        } else {
            // Used by an earlier stage: the same indices, now for this stage too.
            for (uint32_t e = 0; e < elements; ++e) {
                auto texture = gpu.textureBindings.find(found->second.texture + e);
                if (texture != gpu.textureBindings.end()) texture->second.stages |= t.stage;
            }
        }
        addBinding(t.msl, t.model, set, binding, found->second, t.out);
    }
    return true;
}

// Storage images take texture indices after the sampled ones and no sampler.
void bindStorageImages(const StageTranslation &t, const spirv_cross::ShaderResources &resources, uint32_t offset) {
    OXMTLGPUShader &gpu = t.gpu;
    for (const auto &r : resources.storage_images) {
        const uint32_t set = t.msl.get_decoration(r.id, spv::DecorationDescriptorSet);
        const uint32_t binding = t.msl.get_decoration(r.id, spv::DecorationBinding);
        const uint32_t key = metalBindingKey(set, binding);
        auto found = gpu.metalIndices.find(key);
        if (found == gpu.metalIndices.end()) {
            const uint32_t tex = gpu.nextTextureIndex + offset;
            found = gpu.metalIndices.emplace(key, OXMTLGPUResourceIndices{0, tex, 0}).first;
            gpu.textureBindings[tex] = {r.name, set, binding, tex, 0, t.stage, true};
            ++gpu.nextTextureIndex;
        } else if (auto existing = gpu.textureBindings.find(found->second.texture);
                   existing != gpu.textureBindings.end()) {
            existing->second.stages |= t.stage;
        }
        addBinding(t.msl, t.model, set, binding, found->second, t.out);
    }
}

// A fragment stage's subpass inputs and colour outputs, renumbered to the subpass's slots.
void mapFragmentInterface(const StageTranslation &t, const spirv_cross::ShaderResources &resources,
                          const OXMTLSubpassSlots *slots) {
    spirv_cross::CompilerMSL &msl = t.msl;
    for (const auto &r : resources.subpass_inputs) {
        uint32_t a = msl.get_decoration(r.id, spv::DecorationInputAttachmentIndex);
        // On the layer the input is the texture at its own input index (textures of the
        // shader start after the inputs).
        t.out.bindings.push_back({msl.get_decoration(r.id, spv::DecorationDescriptorSet),
                                  msl.get_decoration(r.id, spv::DecorationBinding), 0, a, 0});
        if (slots && a < slots->inputIndices.size()) a = slots->inputIndices[a];
        t.gpu.subpassInputNames.push_back(r.name);
        msl.set_decoration(r.id, spv::DecorationInputAttachmentIndex, a);
    }
    t.gpu.fragmentOutputs.resize(resources.stage_outputs.size());
    for (size_t i = 0; i < resources.stage_outputs.size(); ++i) {
        const auto &o = resources.stage_outputs[i];
        const uint32_t set = msl.get_decoration(o.id, spv::DecorationDescriptorSet);
        uint32_t location = msl.get_decoration(o.id, spv::DecorationLocation);
        if (slots && location < slots->colorIndices.size()) location = slots->colorIndices[location];
        msl.set_decoration(o.id, spv::DecorationLocation, location);
        setLocation(t.out.spirv, o.id, location);
        t.gpu.fragmentOutputs[i] = {o.name, set, location};
    }
}

void readWorkGroupSize(spirv_cross::CompilerMSL &msl, OXMTLGPUShader &gpu) {
    spirv_cross::SpecializationConstant x, y, z;
    const uint32_t id = msl.get_work_group_size_specialization_constants(x, y, z);
    if (id != 0) {
        const auto &c = msl.get_constant(id);
        gpu.workGroupSize = {c.scalar(0, 0), c.scalar(0, 1), c.scalar(0, 2)};
    } else {
        for (uint32_t i = 0; i < 3; ++i) {
            gpu.workGroupSize[i] = std::max(msl.get_execution_mode_argument(spv::ExecutionModeLocalSize, i), 1U);
        }
    }
}

bool translate(spirv_cross::CompilerMSL &msl, ShaderStageFlagBit stage, OXMTLGPUShader &gpu,
               const OXMTLSubpassSlots *slots, uint32_t maxBuffers, uint32_t maxSamplers, OXMTLStageTranslation &out) {
    const spv::ExecutionModel model = msl.get_execution_model();
    const auto active = msl.get_active_interface_variables();
    const spirv_cross::ShaderResources resources = msl.get_shader_resources(active);
    msl.set_enabled_interface_variables(active);

    spirv_cross::CompilerMSL::Options options;
    options.platform = spirv_cross::CompilerMSL::Options::macOS;
    options.msl_version = spirv_cross::CompilerMSL::Options::make_msl_version(2, 3);
    options.pad_fragment_output_components = true;
    options.use_framebuffer_fetch_subpasses = true;
    options.enable_decoration_binding = true;
    options.emulate_subgroups = true;
    msl.set_msl_options(options);

    const StageTranslation t{msl, model, stage, gpu, out};
    for (const auto &r : resources.uniform_buffers) bindBuffer(t, r, maxBuffers);
    for (const auto &r : resources.storage_buffers) bindBuffer(t, r, maxBuffers);
    const uint32_t offset =
        model == spv::ExecutionModelFragment ? static_cast<uint8_t>(resources.subpass_inputs.size()) : 0;
    if (!bindSampledImages(t, resources, offset, maxSamplers)) return false;
    bindStorageImages(t, resources, offset);
    if (model == spv::ExecutionModelFragment) mapFragmentInterface(t, resources, slots);
    if (model == spv::ExecutionModelGLCompute) readWorkGroupSize(msl, gpu);
    out.msl = msl.compile();
    if (out.msl.empty()) {
        OX_LOGE("Compile to MSL failed.");
        OX_LOGE("%s", out.msl.c_str());
        return false;
    }
    OX_FAIL_IF(!resources.subpass_inputs.empty() && !subpassInputsToTextures(out.spirv), false,
               "Subpass inputs of the shader cannot be read as textures.");
    return true;
}

} // namespace

bool spirv2MSL(const uint32_t *words, size_t count, ShaderStageFlagBit stage, OXMTLGPUShader &gpuShader,
               const OXMTLSubpassSlots *slots, uint32_t maxBufferBindings, uint32_t maxSamplerUnits,
               OXMTLStageTranslation &out) {
    out = {};
    OX_FAIL_IF(words == nullptr || count == 0, false, "Compile to MSL failed.");
    out.spirv.assign(words, words + count);
    try {
        spirv_cross::CompilerMSL msl(words, count);
        return translate(msl, stage, gpuShader, slots, maxBufferBindings, maxSamplerUnits, out);
    } catch (const std::exception &e) {
        OX_LOGE("Compile to MSL failed.");
        OX_LOGE("%s", e.what());
        return false;
    }
}

} // namespace ox::gfx::mu
