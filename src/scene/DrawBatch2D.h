#pragma once
// One draw of 2D content: an input assembler with its draw range, a descriptor set, its own
// copies of a material's passes (whose depth-stencil state and hash may differ, for stencil
// masks) with one shader each, and a layer mask. The 2D batcher pools and refills them.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "renderer/gfx-base/GFXDescriptorSet.h"
#include "renderer/gfx-base/GFXInputAssembler.h"
#include "renderer/gfx-base/GFXShader.h"
#include "scene/MacroPatch.h"
#include "scene/Pass.h"

namespace ox {

class Material;

namespace scene {

class Model;

class DrawBatch2D final : public RefCounted {
public:
    static constexpr uint32_t DEFAULT_VIS_FLAGS = 1U << 23U;

    DrawBatch2D() = default;
    ~DrawBatch2D() override = default;

    void clear();
    void setInputAssembler(gfx::InputAssembler *ia);
    void fillPass(Material *material, const gfx::DepthStencilState *depthStencilState, uint32_t dsHash,
                  const std::vector<IMacroPatch> *patches = nullptr);

    gfx::InputAssembler *getInputAssembler() const { return _inputAssembler; }
    gfx::DescriptorSet *getDescriptorSet() const { return _descriptorSet; }
    void setDescriptorSet(gfx::DescriptorSet *ds) { _descriptorSet = ds; }
    uint32_t getVisFlags() const { return _visFlags; }
    void setVisFlags(uint32_t flags) { _visFlags = flags; }
    const std::vector<IntrusivePtr<Pass>> &getPasses() const { return _passes; }
    const std::vector<IntrusivePtr<gfx::Shader>> &getShaders() const { return _shaders; }
    Model *getModel() const { return _model; }
    void setModel(Model *model) { _model = model; }
    const gfx::DrawInfo &getDrawInfo() const { return _drawInfo; }
    gfx::DrawInfo &getDrawInfo() { return _drawInfo; }
    void setDrawInfo(const gfx::DrawInfo &info) { _drawInfo = info; }

private:
    // Held, like the shaders: script and the batcher may let go of them while a frame still draws.
    IntrusivePtr<gfx::InputAssembler> _inputAssembler;
    IntrusivePtr<gfx::DescriptorSet> _descriptorSet;
    uint32_t _visFlags{DEFAULT_VIS_FLAGS};
    std::vector<IntrusivePtr<Pass>> _passes;
    std::vector<IntrusivePtr<gfx::Shader>> _shaders;
    Model *_model{nullptr};
    gfx::DrawInfo _drawInfo;
};

} // namespace scene
} // namespace ox
