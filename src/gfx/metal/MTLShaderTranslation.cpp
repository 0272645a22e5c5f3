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

    auto registerBuffer = [&](const spirv_cross::Resource &r) {
        const uint32_t set = msl.get_decoration(r.id, spv::DecorationDescriptorSet);
        const uint32_t binding = msl.get_decoration(r.id, spv::DecorationBinding);
        const uint64_t size = msl.get_declared_struct_size(msl.get_type(r.base_type_id));
        if (binding >= maxBuffers) {
            OX_LOGE("Implementation limits: %s binding at %d, should not use more than %d entries in the buffer "
                    "argument table",
                    r.name.c_str(), static_cast<int>(binding), static_cast<int>(maxBuffers));
        }
        const uint32_t key = metalBindingKey(set, binding);
        auto found = gpu.metalIndices.find(key);
        if (found == gpu.metalIndices.end()) {
            gpu.bufferBindings[key] = {r.name, set, binding, gpu.nextBufferIndex, stage, size};
            found = gpu.metalIndices.emplace(key, OXMTLGPUResourceIndices{gpu.nextBufferIndex, 0, 0}).first;
            ++gpu.nextBufferIndex;
        } else {
            OXMTLGPUBufferBinding &existing = gpu.bufferBindings[key];
            existing.stages |= stage;
            found->second.buffer = existing.mappedBinding;
        }
        addBinding(msl, model, set, binding, found->second, out);
    };
    for (const auto &r : resources.uniform_buffers) registerBuffer(r);
    for (const auto &r : resources.storage_buffers) registerBuffer(r);

    // Each element of a texture array takes an index of its own.
    uint32_t samplerSlots = 0;
    for (const auto &r : resources.sampled_images) {
        const auto &type = msl.get_type(r.type_id);
        samplerSlots += type.array.empty() ? 1 : type.array[0];
    }
    OX_FAIL_IF(samplerSlots > maxSamplers, false,
               "Implementation limits: Should not use more than %d entries in the sampler state argument table",
               static_cast<int>(maxSamplers));
    const uint32_t offset =
        model == spv::ExecutionModelFragment ? static_cast<uint8_t>(resources.subpass_inputs.size()) : 0;
    for (const auto &r : resources.sampled_images) {
        const uint32_t set = msl.get_decoration(r.id, spv::DecorationDescriptorSet);
        const uint32_t binding = msl.get_decoration(r.id, spv::DecorationBinding);
        const auto &type = msl.get_type(r.type_id);
        const uint32_t elements = type.array.empty() ? 1 : type.array[0];
        if (elements == 0 || (!type.array.empty() && !type.array_size_literal[0])) continue;
        const uint32_t key = metalBindingKey(set, binding);
        auto found = gpu.metalIndices.find(key);
        if (found == gpu.metalIndices.end()) {
            // The sampler index counts from 0, the texture index after the subpass inputs.
            const uint32_t tex = gpu.nextTextureIndex + offset;
            found = gpu.metalIndices.emplace(key, OXMTLGPUResourceIndices{0, tex, gpu.nextTextureIndex}).first;
            for (uint32_t e = 0; e < elements; ++e) {
                gpu.textureBindings[tex + e] = {r.name, set, binding + e, tex + e, gpu.nextTextureIndex + e, stage};
            }
            gpu.nextTextureIndex += elements;
        } else {
            // Used by an earlier stage: the same indices, now for this stage too.
            for (uint32_t e = 0; e < elements; ++e) {
                auto binding = gpu.textureBindings.find(found->second.texture + e);
                if (binding != gpu.textureBindings.end()) binding->second.stages |= stage;
            }
        }
        addBinding(msl, model, set, binding, found->second, out);
    }

    // Storage images take texture indices after the sampled ones and no sampler.
    for (const auto &r : resources.storage_images) {
        const uint32_t set = msl.get_decoration(r.id, spv::DecorationDescriptorSet);
        const uint32_t binding = msl.get_decoration(r.id, spv::DecorationBinding);
        const uint32_t key = metalBindingKey(set, binding);
        auto found = gpu.metalIndices.find(key);
        if (found == gpu.metalIndices.end()) {
            const uint32_t tex = gpu.nextTextureIndex + offset;
            found = gpu.metalIndices.emplace(key, OXMTLGPUResourceIndices{0, tex, 0}).first;
            gpu.textureBindings[tex] = {r.name, set, binding, tex, 0, stage, true};
            ++gpu.nextTextureIndex;
        } else if (auto existing = gpu.textureBindings.find(found->second.texture);
                   existing != gpu.textureBindings.end()) {
            existing->second.stages |= stage;
        }
        addBinding(msl, model, set, binding, found->second, out);
    }

    if (model == spv::ExecutionModelFragment) {
        for (const auto &r : resources.subpass_inputs) {
            uint32_t a = msl.get_decoration(r.id, spv::DecorationInputAttachmentIndex);
            // On the layer the input is the texture at its own input index (textures of the
            // shader start after the inputs).
            out.bindings.push_back({msl.get_decoration(r.id, spv::DecorationDescriptorSet),
                                    msl.get_decoration(r.id, spv::DecorationBinding), 0, a, 0});
            if (slots && a < slots->inputIndices.size()) a = slots->inputIndices[a];
            gpu.subpassInputNames.push_back(r.name);
            msl.set_decoration(r.id, spv::DecorationInputAttachmentIndex, a);
        }
        gpu.fragmentOutputs.resize(resources.stage_outputs.size());
        for (size_t i = 0; i < resources.stage_outputs.size(); ++i) {
            const auto &o = resources.stage_outputs[i];
            const uint32_t set = msl.get_decoration(o.id, spv::DecorationDescriptorSet);
            uint32_t location = msl.get_decoration(o.id, spv::DecorationLocation);
            if (slots && location < slots->colorIndices.size()) location = slots->colorIndices[location];
            msl.set_decoration(o.id, spv::DecorationLocation, location);
            setLocation(out.spirv, o.id, location);
            gpu.fragmentOutputs[i] = {o.name, set, location};
        }
    }
    if (model == spv::ExecutionModelGLCompute) {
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
