#pragma once

// Wrappers of the Metal encoders that remember what was last set and skip repeated calls.
// Caches are reset only when a new Metal encoder is taken.

#include "layers/metal/MetalRender.h"
#include "gfx/base/GFXInfos.h"

#include <bitset>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace ox::gfx {

class OXMTLCommandEncoder {
protected:
    ~OXMTLCommandEncoder() = default;
};

class OXMTLRenderCommandEncoder final : public OXMTLCommandEncoder {
public:
    // Forgets every cached value; run for each new Metal render encoder.
    void initialize();
    void end();

    void setViewport(const Viewport &viewport);
    void setScissor(const Rect &rect);
    void setCullMode(mtl::CullMode mode);
    void setFrontFacingWinding(mtl::Winding winding);
    void setTriangleFillMode(mtl::TriangleFillMode mode);
    void setDepthClipMode(mtl::DepthClipMode mode);
    void setRenderPipelineState(mtl::RenderPipelineState *state);
    void setStencilFrontBackReferenceValue(uint32_t front, uint32_t back);
    void setDepthStencilState(mtl::DepthStencilState *state);
    void setDepthBias(float constant, float clamp, float slope);
    void setBlendColor(const Color &color);
    void setVertexBuffer(mtl::Buffer *buffer, uint32_t offset, uint32_t index);
    void setFragmentBuffer(mtl::Buffer *buffer, uint32_t offset, uint32_t index);
    void setVertexTexture(mtl::Texture *texture, uint32_t index);
    void setFragmentTexture(mtl::Texture *texture, uint32_t index);
    void setVertexSamplerState(mtl::SamplerState *sampler, uint32_t index);
    void setFragmentSamplerState(mtl::SamplerState *sampler, uint32_t index);

    mtl::Ref<mtl::RenderCommandEncoder> mtlEncoder;

private:
    enum Flag { VIEWPORT, SCISSOR, CULL, WINDING, FILL, DEPTH_CLIP, DEPTH_BIAS, BLEND_COLOR, FLAG_COUNT };
    using BufferBinding = std::pair<mtl::Buffer *, uint32_t>;

    std::bitset<FLAG_COUNT> _set;
    mtl::RenderPipelineState *_pipelineState{nullptr};
    mtl::DepthStencilState *_depthStencilState{nullptr};
    uint32_t _stencilRefFront{0xFFFFFFFFU};
    uint32_t _stencilRefBack{0xFFFFFFFFU};
    float _depthBias[3]{};
    mtl::CullMode _cullMode{mtl::CullMode::None};
    mtl::Winding _winding{mtl::Winding::Clockwise};
    mtl::TriangleFillMode _fillMode{mtl::TriangleFillMode::Fill};
    mtl::DepthClipMode _depthClipMode{mtl::DepthClipMode::Clip};
    Viewport _viewport;
    Rect _scissor;
    Color _blendColor;
    std::unordered_map<uint32_t, BufferBinding> _vertexBuffers, _fragmentBuffers;
    std::unordered_map<uint32_t, mtl::Texture *> _vertexTextures, _fragmentTextures;
    std::unordered_map<uint32_t, mtl::SamplerState *> _vertexSamplers, _fragmentSamplers;
};

class OXMTLComputeCommandEncoder final : public OXMTLCommandEncoder {
public:
    void setComputePipelineState(mtl::ComputePipelineState *state);
    void end();

    bool active{false};
    mtl::Ref<mtl::ComputeCommandEncoder> mtlEncoder;

private:
    mtl::ComputePipelineState *_pipelineState{nullptr};
};

} // namespace ox::gfx
