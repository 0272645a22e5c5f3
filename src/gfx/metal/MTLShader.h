#pragma once

// Shaders: GLSL stages compiled to SPIR-V, translated to the Metal shading language, with the
// Metal argument-table index of every buffer and texture recorded for binding at draw time.

#include "layers/metal/Metal.h"
#include "gfx/base/GFXShader.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ox::gfx {

class SPIRVJob;

// Binding keys: descriptor set * 128 + binding.
constexpr uint32_t metalBindingKey(uint32_t set, uint32_t binding) { return (set << 7) + binding; }

struct OXMTLGPUBufferBinding {
    std::string name;
    uint32_t set{0};
    uint32_t binding{0};
    uint32_t mappedBinding{0};
    ShaderStageFlagBit stages{ShaderStageFlagBit::NONE};
    uint64_t size{0};
};

struct OXMTLGPUTextureBinding {
    std::string name;
    uint32_t set{0};
    uint32_t binding{0};
    uint32_t textureIndex{0};
    uint32_t samplerIndex{0};
    ShaderStageFlagBit stages{ShaderStageFlagBit::NONE};
    bool storage{false}; // a storage image: bound without a sampler
};

struct OXMTLGPUResourceIndices {
    uint32_t buffer{0};
    uint32_t texture{0};
    uint32_t sampler{0};
};

struct OXMTLGPUFragmentOutput {
    std::string name;
    uint32_t set{0};
    uint32_t location{0};
};

struct OXMTLGPUShader {
    std::unordered_map<uint32_t, OXMTLGPUBufferBinding> bufferBindings;
    std::unordered_map<uint32_t, OXMTLGPUTextureBinding> textureBindings;
    std::unordered_map<uint32_t, OXMTLGPUResourceIndices> metalIndices;
    std::vector<std::string> subpassInputNames;
    std::vector<OXMTLGPUFragmentOutput> fragmentOutputs;
    std::array<uint32_t, 3> workGroupSize{1, 1, 1};
    uint32_t nextBufferIndex{0};
    uint32_t nextTextureIndex{0};
};

// The draw-buffer slot of each input attachment and colour output of one subpass.
struct OXMTLSubpassSlots {
    std::vector<uint32_t> inputIndices;
    std::vector<uint32_t> colorIndices;
};

// One translated stage: the Metal text and what the Metal layer needs to run it on Vulkan.
struct OXMTLStageTranslation {
    std::string msl;
    std::vector<uint32_t> spirv;
    std::vector<mtl::ResourceBinding> bindings;
};

class OXMTLShader final : public Shader {
public:
    OXMTLShader();
    ~OXMTLShader() override;

    // Translates every stage on the first call (slots decide the renumbering of fragment outputs
    // and subpass inputs for the life of the shader); null when a stage fails, then and on every
    // later call (the failure is reported once, when it happens).
    OXMTLGPUShader *gpuShader(const OXMTLSubpassSlots *slots);
    uint32_t getAvailableBufferBindingIndex(ShaderStageFlagBit stage, uint32_t index) const;

    mtl::Function *vertexFunction() const { return _vertexFunction.get(); }
    mtl::Function *fragmentFunction() const { return _fragmentFunction.get(); }
    mtl::Function *computeFunction() const { return _computeFunction.get(); }
    mtl::Library *library(ShaderStageFlagBit stage) const;

protected:
    void doInit(const ShaderInfo &info) override;
    void doDestroy() override;

private:
    // `ahead`: the stage's compile on a worker, when there is one.
    bool createMTLFunction(ShaderStage &stage, SPIRVJob *ahead, const OXMTLSubpassSlots *slots);
    void setAvailableBufferBindingIndex();
    void nameBindings();
    void releaseMetalObjects();

    mtl::Ref<mtl::Function> _vertexFunction, _fragmentFunction, _computeFunction;
    mtl::Ref<mtl::Library> _vertexLibrary, _fragmentLibrary, _computeLibrary;
    std::vector<uint32_t> _vertexFreeBufferIndices;
    std::vector<uint32_t> _fragmentFreeBufferIndices;
    OXMTLGPUShader *_gpuShader{nullptr};
    // Each stage's compile queued for a worker when the shader was made (null for a stage none
    // takes), until the stages are translated or the shader is destroyed.
    std::vector<std::shared_ptr<SPIRVJob>> _compiles;
    // A stage failed to translate: the shader has no functions until it is made again.
    bool _translationFailed{false};
};

namespace mu {
// Translates one stage's SPIR-V, assigning Metal indices through gpuShader. Returns false (logged)
// when SPIRV-Cross fails or a stage exceeds the sampler table.
bool spirv2MSL(const uint32_t *words, size_t count, ShaderStageFlagBit stage, OXMTLGPUShader &gpuShader,
               const OXMTLSubpassSlots *slots, uint32_t maxBufferBindings, uint32_t maxSamplerUnits,
               OXMTLStageTranslation &out);
// Turns the subpass inputs of a fragment shader's SPIR-V into textures read at the fragment's own
// position, for the Metal layer, which runs each subpass as a render pass of its own. False when
// the words cannot be rewritten (multisampled inputs, malformed SPIR-V).
bool subpassInputsToTextures(std::vector<uint32_t> &words);
} // namespace mu

} // namespace ox::gfx
