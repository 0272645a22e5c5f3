#include "layers/metal/internal/SpirvRemap.h"

#include "base/SpirvInstructions.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace mtl::internal {
namespace {

struct Variable {
    uint32_t pointerType{0};
    uint32_t storage{0};
    size_t setWord{0};     // index of the DescriptorSet value word, 0 when absent
    size_t bindingWord{0}; // index of the Binding value word
};

std::string literalString(const std::vector<uint32_t> &words, size_t start, size_t end) {
    std::string text;
    for (size_t i = start; i < end; ++i) {
        for (int b = 0; b < 4; ++b) {
            char c = static_cast<char>((words[i] >> (8 * b)) & 0xFF);
            if (c == '\0') return text;
            text.push_back(c);
        }
    }
    return text;
}

} // namespace

bool remapSpirv(const std::vector<uint32_t> &spirv, const std::vector<ResourceBinding> &table, ShaderModuleInfo *out,
                std::string *error) {
    auto fail = [error](std::string message) {
        *error = std::move(message);
        return false;
    };
    if (spirv.size() < ox::spirv::HEADER_WORDS || spirv[0] != spv::MagicNumber) return fail("not a SPIR-V module");
    out->words = spirv;
    std::vector<uint32_t> &words = out->words;

    std::unordered_map<uint32_t, Variable> variables;
    std::unordered_set<uint32_t> blocks, bufferBlocks, samplers;
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> pointers; // id → storage, pointee
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> arrays;   // id → element, length id
    std::unordered_map<uint32_t, uint32_t> sampledImages;                 // id → image type
    std::unordered_map<uint32_t, std::array<uint32_t, 3>> images;         // id → dim, depth, sampled
    std::unordered_map<uint32_t, uint32_t> constants;
    std::unordered_set<uint32_t> runtimeArrays, structs;
    std::unordered_map<uint32_t, size_t> entryIndex; // function id → entry point
    std::vector<std::pair<size_t, size_t>> decorations; // (target word, decoration word)
    std::vector<size_t> sizeIds;                        // entry points whose size names constants

    const auto module = ox::spirv::instructions(words);
    for (const ox::spirv::Instruction<uint32_t> w : module) {
        const size_t at = w.offset;
        const uint32_t count = w.wordCount;
        switch (w.op) {
        case spv::OpEntryPoint:
            if (count < 4) return fail("malformed OpEntryPoint");
            entryIndex[w[2]] = out->entryPoints.size();
            out->entryPoints.push_back({literalString(words, at + 3, at + count), w[1], {0, 0, 0}});
            break;
        case spv::OpExecutionMode:
        case spv::OpExecutionModeId:
            if (count >= 6 && entryIndex.count(w[1]) &&
                (w[2] == spv::ExecutionModeLocalSize || w[2] == spv::ExecutionModeLocalSizeId)) {
                auto &size = out->entryPoints[entryIndex[w[1]]].localSize;
                size[0] = w[3], size[1] = w[4], size[2] = w[5];
                if (w[2] == spv::ExecutionModeLocalSizeId) sizeIds.push_back(entryIndex[w[1]]);
            }
            break;
        case spv::OpTypeImage:
            if (count >= 9) images[w[1]] = {w[3], w[4], w[7]};
            break;
        case spv::OpTypeSampler: samplers.insert(w[1]); break;
        case spv::OpTypeSampledImage:
            if (count >= 3) sampledImages[w[1]] = w[2];
            break;
        case spv::OpTypeArray:
            if (count >= 4) arrays[w[1]] = {w[2], w[3]};
            break;
        case spv::OpTypeRuntimeArray: runtimeArrays.insert(w[1]); break;
        case spv::OpTypeStruct: structs.insert(w[1]); break;
        case spv::OpTypePointer:
            if (count >= 4) pointers[w[1]] = {w[2], w[3]};
            break;
        case spv::OpConstant:
            if (count >= 4) constants[w[2]] = w[3];
            break;
        case spv::OpVariable:
            if (count >= 4) variables[w[2]] = {w[1], w[3], 0, 0};
            break;
        case spv::OpDecorate:
            if (count >= 3) {
                if (w[2] == spv::DecorationBlock) blocks.insert(w[1]);
                if (w[2] == spv::DecorationBufferBlock) bufferBlocks.insert(w[1]);
                if ((w[2] == spv::DecorationBinding || w[2] == spv::DecorationDescriptorSet) && count >= 4) {
                    decorations.emplace_back(at + 1, at + 2);
                }
            }
            break;
        default: break;
        }
    }
    if (!module.wellFormed()) return fail("SPIR-V instruction runs past the module");
    if (out->entryPoints.empty()) return fail("the module has no entry point");
    for (size_t entry : sizeIds) {
        for (uint32_t &dimension : out->entryPoints[entry].localSize) {
            auto constant = constants.find(dimension);
            if (constant == constants.end()) return fail("workgroup size is not a constant");
            dimension = constant->second;
        }
    }
    for (auto [target, decoration] : decorations) {
        auto it = variables.find(words[target]);
        if (it == variables.end()) continue;
        (words[decoration] == spv::DecorationBinding ? it->second.bindingWord : it->second.setWord) = decoration + 1;
    }

    uint32_t stageBase = out->entryPoints[0].executionModel == spv::ExecutionModelFragment ? kFragmentBindingBase : 0;
    std::unordered_set<uint32_t> usedBindings;
    for (auto &[id, variable] : variables) {
        uint32_t storage = variable.storage;
        if (storage == spv::StorageClassPushConstant) return fail("push constants are not supported");
        if (storage != spv::StorageClassUniformConstant && storage != spv::StorageClassUniform &&
            storage != spv::StorageClassStorageBuffer) {
            continue;
        }
        auto pointer = pointers.find(variable.pointerType);
        if (pointer == pointers.end()) return fail("resource variable without a pointer type");
        uint32_t type = pointer->second.second;
        uint32_t elements = 1;
        if (auto array = arrays.find(type); array != arrays.end()) {
            auto length = constants.find(array->second.second);
            if (length == constants.end() || length->second == 0) return fail("resource array of unknown length");
            elements = length->second;
            type = array->second.first;
        }
        if (runtimeArrays.count(type)) return fail("resource arrays without a length are not supported");

        ShaderBinding binding{};
        binding.count = elements;
        if (storage == spv::StorageClassStorageBuffer ||
            (storage == spv::StorageClassUniform && bufferBlocks.count(type))) {
            binding.kind = DescriptorKind::StorageBuffer;
        } else if (storage == spv::StorageClassUniform && (blocks.count(type) || structs.count(type))) {
            binding.kind = DescriptorKind::UniformBuffer;
        } else if (samplers.count(type)) {
            binding.kind = DescriptorKind::Sampler;
        } else {
            uint32_t imageType = type;
            bool combined = false;
            if (auto sampled = sampledImages.find(type); sampled != sampledImages.end()) {
                imageType = sampled->second;
                combined = true;
            }
            auto image = images.find(imageType);
            if (image == images.end()) continue; // not a resource the layer binds
            auto [dim, depth, sampledMode] = image->second;
            if (dim == spv::DimBuffer || dim == spv::DimSubpassData) {
                return fail("texel buffers and subpass inputs are not supported here");
            }
            binding.kind = combined ? DescriptorKind::CombinedImageSampler
                           : sampledMode == 2 ? DescriptorKind::StorageImage
                                              : DescriptorKind::SampledImage;
            binding.depthImage = depth == 1;
        }
        if (!variable.bindingWord) return fail("resource without a binding decoration");
        uint32_t set = variable.setWord ? words[variable.setWord] : 0;
        uint32_t number = words[variable.bindingWord];
        ResourceBinding slots{set, number, number, number, number};
        for (const ResourceBinding &entry : table) {
            if (entry.descriptorSet == set && entry.binding == number) slots = entry;
        }
        switch (binding.kind) {
        case DescriptorKind::UniformBuffer:
        case DescriptorKind::StorageBuffer:
            binding.metalIndex = slots.buffer;
            if (slots.buffer >= kMaxBufferSlots || elements > kMaxBufferSlots - slots.buffer) return fail("buffer index beyond 30");
            binding.vkBinding = stageBase + slots.buffer;
            break;
        case DescriptorKind::Sampler:
            binding.samplerIndex = slots.sampler;
            if (slots.sampler >= kMaxSamplerSlots || elements > kMaxSamplerSlots - slots.sampler) return fail("sampler index beyond 15");
            binding.vkBinding = stageBase + kSamplerBindingBase + slots.sampler;
            break;
        default:
            binding.metalIndex = slots.texture;
            binding.samplerIndex = slots.sampler;
            if (slots.texture >= kMaxTextureSlots || elements > kMaxTextureSlots - slots.texture) return fail("texture index beyond 127");
            if (binding.kind == DescriptorKind::CombinedImageSampler &&
                (slots.sampler >= kMaxSamplerSlots || elements > kMaxSamplerSlots - slots.sampler)) {
                return fail("sampler index beyond 15");
            }
            binding.vkBinding = stageBase + kTextureBindingBase + slots.texture;
            break;
        }
        for (uint32_t e = 0; e < elements; ++e) {
            if (!usedBindings.insert(binding.vkBinding + e).second) return fail("two resources share one Metal index");
        }
        if (variable.setWord) words[variable.setWord] = 0;
        words[variable.bindingWord] = binding.vkBinding;
        out->bindings.push_back(binding);
    }
    // Variables without a DescriptorSet decoration already sit in set 0.
    std::sort(out->bindings.begin(), out->bindings.end(),
              [](const ShaderBinding &a, const ShaderBinding &b) { return a.vkBinding < b.vkBinding; });
    return true;
}

} // namespace mtl::internal
