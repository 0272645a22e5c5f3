#pragma once

#include "layers/metal/Metal.h"

#include <string>
#include <vector>

namespace mtl::internal {

enum class DescriptorKind : uint8_t {
    UniformBuffer,
    StorageBuffer,
    SampledImage,
    StorageImage,
    CombinedImageSampler,
    Sampler,
};

// One resource of a shader after remapping: the Metal argument-table slots it reads and the
// Vulkan binding of the layer's per-stage layout it now has.
struct ShaderBinding {
    DescriptorKind kind;
    uint32_t vkBinding;
    uint32_t count;        // array elements, each taking the next Metal slot
    uint32_t metalIndex;   // buffer index, or texture index for images
    uint32_t samplerIndex; // sampler index for samplers and combined image samplers
    bool depthImage;       // sampled with a reference value: needs the comparing sampler
};

struct EntryPoint {
    std::string name;
    uint32_t executionModel; // SPIR-V's: 0 vertex, 4 fragment, 5 compute
    uint32_t localSize[3]{0, 0, 0};
};

struct ShaderModuleInfo {
    std::vector<uint32_t> words; // the module with the layer's set and binding numbers
    std::vector<EntryPoint> entryPoints;
    std::vector<ShaderBinding> bindings;
};

// The binding number of a Metal slot in a stage's layout. Buffers, textures and samplers have
// ranges of their own so that one shader's slots never collide; fragment slots follow the
// vertex ones because a draw pushes both stages into one set.
constexpr uint32_t kTextureBindingBase = 32;
constexpr uint32_t kSamplerBindingBase = 160;
constexpr uint32_t kFragmentBindingBase = 256;
constexpr uint32_t kMaxBufferSlots = 31;
constexpr uint32_t kMaxTextureSlots = 128;
constexpr uint32_t kMaxSamplerSlots = 16;

// Reads the module's resources, gives each the Metal slot that the table (or its binding
// number) names, and rewrites its decorations to set 0 and the layer's binding for that slot.
bool remapSpirv(const std::vector<uint32_t> &spirv, const std::vector<ResourceBinding> &table, ShaderModuleInfo *out,
                std::string *error);

} // namespace mtl::internal
