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

// What the module declares that the remapping needs, read in one pass.
struct ModuleFacts {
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
};

// Failures give the reason; the module is not used then.
bool failed(std::string *error, std::string message) {
    *error = std::move(message);
    return false;
}

bool readInstruction(const ox::spirv::Instruction<const uint32_t> &w, const std::vector<uint32_t> &words,
                     ShaderModuleInfo *out, ModuleFacts &facts, std::string *error) {
    const size_t at = w.offset;
    const uint32_t count = w.wordCount;
    switch (w.op) {
    case spv::OpEntryPoint:
        if (count < 4) return failed(error, "malformed OpEntryPoint");
        facts.entryIndex[w[2]] = out->entryPoints.size();
        out->entryPoints.push_back({literalString(words, at + 3, at + count), w[1], {0, 0, 0}});
        break;
    case spv::OpExecutionMode:
    case spv::OpExecutionModeId:
        if (count >= 6 && facts.entryIndex.count(w[1]) &&
            (w[2] == spv::ExecutionModeLocalSize || w[2] == spv::ExecutionModeLocalSizeId)) {
            auto &size = out->entryPoints[facts.entryIndex[w[1]]].localSize;
            size[0] = w[3], size[1] = w[4], size[2] = w[5];
            if (w[2] == spv::ExecutionModeLocalSizeId) facts.sizeIds.push_back(facts.entryIndex[w[1]]);
        }
        break;
    case spv::OpTypeImage:
        if (count >= 9) facts.images[w[1]] = {w[3], w[4], w[7]};
        break;
    case spv::OpTypeSampler: facts.samplers.insert(w[1]); break;
    case spv::OpTypeSampledImage:
        if (count >= 3) facts.sampledImages[w[1]] = w[2];
        break;
    case spv::OpTypeArray:
        if (count >= 4) facts.arrays[w[1]] = {w[2], w[3]};
        break;
    case spv::OpTypeRuntimeArray: facts.runtimeArrays.insert(w[1]); break;
    case spv::OpTypeStruct: facts.structs.insert(w[1]); break;
    case spv::OpTypePointer:
        if (count >= 4) facts.pointers[w[1]] = {w[2], w[3]};
        break;
    case spv::OpConstant:
        if (count >= 4) facts.constants[w[2]] = w[3];
        break;
    case spv::OpVariable:
        if (count >= 4) facts.variables[w[2]] = {w[1], w[3], 0, 0};
        break;
    case spv::OpDecorate:
        if (count >= 3) {
            if (w[2] == spv::DecorationBlock) facts.blocks.insert(w[1]);
            if (w[2] == spv::DecorationBufferBlock) facts.bufferBlocks.insert(w[1]);
            if ((w[2] == spv::DecorationBinding || w[2] == spv::DecorationDescriptorSet) && count >= 4) {
                facts.decorations.emplace_back(at + 1, at + 2);
            }
        }
        break;
    default: break;
    }
    return true;
}

// The facts of the module, with workgroup sizes given by constants resolved and each variable's
// set and binding words found.
bool readModule(const std::vector<uint32_t> &words, ShaderModuleInfo *out, ModuleFacts &facts, std::string *error) {
    const auto module = ox::spirv::instructions(words);
    for (const ox::spirv::Instruction<const uint32_t> w : module) {
        if (!readInstruction(w, words, out, facts, error)) return false;
    }
    if (!module.wellFormed()) return failed(error, "SPIR-V instruction runs past the module");
    if (out->entryPoints.empty()) return failed(error, "the module has no entry point");
    for (size_t entry : facts.sizeIds) {
        for (uint32_t &dimension : out->entryPoints[entry].localSize) {
            auto constant = facts.constants.find(dimension);
            if (constant == facts.constants.end()) return failed(error, "workgroup size is not a constant");
            dimension = constant->second;
        }
    }
    for (auto [target, decoration] : facts.decorations) {
        auto it = facts.variables.find(words[target]);
        if (it == facts.variables.end()) continue;
        (words[decoration] == spv::DecorationBinding ? it->second.bindingWord : it->second.setWord) = decoration + 1;
    }
    return true;
}

enum class Resource { BOUND, NOT_BOUND, REFUSED };

// What kind of resource a variable is, and how many elements it has.
Resource classify(const Variable &variable, const ModuleFacts &facts, ShaderBinding *binding, std::string *error) {
    const uint32_t storage = variable.storage;
    if (storage == spv::StorageClassPushConstant) {
        failed(error, "push constants are not supported");
        return Resource::REFUSED;
    }
    if (storage != spv::StorageClassUniformConstant && storage != spv::StorageClassUniform &&
        storage != spv::StorageClassStorageBuffer) {
        return Resource::NOT_BOUND;
    }
    auto refused = [error](const char *why) {
        failed(error, why);
        return Resource::REFUSED;
    };
    auto pointer = facts.pointers.find(variable.pointerType);
    if (pointer == facts.pointers.end()) return refused("resource variable without a pointer type");
    uint32_t type = pointer->second.second;
    binding->count = 1;
    if (auto array = facts.arrays.find(type); array != facts.arrays.end()) {
        auto length = facts.constants.find(array->second.second);
        if (length == facts.constants.end() || length->second == 0) return refused("resource array of unknown length");
        binding->count = length->second;
        type = array->second.first;
    }
    if (facts.runtimeArrays.count(type)) return refused("resource arrays without a length are not supported");

    if (storage == spv::StorageClassStorageBuffer ||
        (storage == spv::StorageClassUniform && facts.bufferBlocks.count(type))) {
        binding->kind = DescriptorKind::StorageBuffer;
        return Resource::BOUND;
    }
    if (storage == spv::StorageClassUniform && (facts.blocks.count(type) || facts.structs.count(type))) {
        binding->kind = DescriptorKind::UniformBuffer;
        return Resource::BOUND;
    }
    if (facts.samplers.count(type)) {
        binding->kind = DescriptorKind::Sampler;
        return Resource::BOUND;
    }
    uint32_t imageType = type;
    bool combined = false;
    if (auto sampled = facts.sampledImages.find(type); sampled != facts.sampledImages.end()) {
        imageType = sampled->second;
        combined = true;
    }
    auto image = facts.images.find(imageType);
    if (image == facts.images.end()) return Resource::NOT_BOUND;
    auto [dim, depth, sampledMode] = image->second;
    if (dim == spv::DimBuffer || dim == spv::DimSubpassData) {
        return refused("texel buffers and subpass inputs are not supported here");
    }
    binding->kind = combined           ? DescriptorKind::CombinedImageSampler
                    : sampledMode == 2 ? DescriptorKind::StorageImage
                                       : DescriptorKind::SampledImage;
    binding->depthImage = depth == 1;
    return Resource::BOUND;
}

// The Metal slots of the binding and its binding number in the stage's layout.
bool placeBinding(const ResourceBinding &slots, uint32_t stageBase, ShaderBinding *binding, std::string *error) {
    const uint32_t elements = binding->count;
    auto fits = [elements](uint32_t first, uint32_t slotCount) { return first < slotCount && elements <= slotCount - first; };
    switch (binding->kind) {
    case DescriptorKind::UniformBuffer:
    case DescriptorKind::StorageBuffer:
        binding->metalIndex = slots.buffer;
        if (!fits(slots.buffer, kMaxBufferSlots)) return failed(error, "buffer index beyond 30");
        binding->vkBinding = stageBase + slots.buffer;
        return true;
    case DescriptorKind::Sampler:
        binding->samplerIndex = slots.sampler;
        if (!fits(slots.sampler, kMaxSamplerSlots)) return failed(error, "sampler index beyond 15");
        binding->vkBinding = stageBase + kSamplerBindingBase + slots.sampler;
        return true;
    default:
        binding->metalIndex = slots.texture;
        binding->samplerIndex = slots.sampler;
        if (!fits(slots.texture, kMaxTextureSlots)) return failed(error, "texture index beyond 127");
        if (binding->kind == DescriptorKind::CombinedImageSampler && !fits(slots.sampler, kMaxSamplerSlots)) {
            return failed(error, "sampler index beyond 15");
        }
        binding->vkBinding = stageBase + kTextureBindingBase + slots.texture;
        return true;
    }
}

} // namespace

bool remapSpirv(const std::vector<uint32_t> &spirv, const std::vector<ResourceBinding> &table, ShaderModuleInfo *out,
                std::string *error) {
    if (spirv.size() < ox::spirv::HEADER_WORDS || spirv[0] != spv::MagicNumber) return failed(error, "not a SPIR-V module");
    out->words = spirv;
    std::vector<uint32_t> &words = out->words;
    ModuleFacts facts;
    if (!readModule(words, out, facts, error)) return false;

    const uint32_t stageBase =
        out->entryPoints[0].executionModel == spv::ExecutionModelFragment ? kFragmentBindingBase : 0;
    std::unordered_set<uint32_t> usedBindings;
    for (auto &[id, variable] : facts.variables) {
        ShaderBinding binding{};
        const Resource resource = classify(variable, facts, &binding, error);
        if (resource == Resource::REFUSED) return false;
        if (resource == Resource::NOT_BOUND) continue;
        if (!variable.bindingWord) return failed(error, "resource without a binding decoration");
        const uint32_t set = variable.setWord ? words[variable.setWord] : 0;
        const uint32_t number = words[variable.bindingWord];
        ResourceBinding slots{set, number, number, number, number};
        for (const ResourceBinding &entry : table) {
            if (entry.descriptorSet == set && entry.binding == number) slots = entry;
        }
        if (!placeBinding(slots, stageBase, &binding, error)) return false;
        for (uint32_t e = 0; e < binding.count; ++e) {
            if (!usedBindings.insert(binding.vkBinding + e).second) return failed(error, "two resources share one Metal index");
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
