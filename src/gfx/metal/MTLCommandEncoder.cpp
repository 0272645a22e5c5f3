#include "gfx/metal/MTLCommandEncoder.h"

#include "gfx/metal/MTLUtils.h"

#include <algorithm>
#include <cmath>

namespace ox::gfx {

namespace {

// Depth bias values within a relative tolerance count as equal; NaN and infinities never do.
bool nearlyEqual(float a, float b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    return std::fabs(a - b) <= 1e-6F * std::max({1.F, std::fabs(a), std::fabs(b)});
}

// Stores value under key and says whether it changed.
template <typename Map, typename Value>
bool changed(Map &map, uint32_t key, const Value &value) {
    auto [it, inserted] = map.try_emplace(key, value);
    if (inserted) return true;
    if (it->second == value) return false;
    it->second = value;
    return true;
}

} // namespace

void OXMTLRenderCommandEncoder::initialize() {
    _set.reset();
    _pipelineState = nullptr;
    _depthStencilState = nullptr;
    _stencilRefFront = _stencilRefBack = 0xFFFFFFFFU;
    _vertexBuffers.clear();
    _fragmentBuffers.clear();
    _vertexTextures.clear();
    _fragmentTextures.clear();
    _vertexSamplers.clear();
    _fragmentSamplers.clear();
}

void OXMTLRenderCommandEncoder::end() {
    if (mtlEncoder) mtlEncoder->endEncoding();
    mtlEncoder = nullptr;
}

// One cached setter: skip when the flag is set and the value is the cached one.
#define OX_CACHED_SETTER(Name, Type, flag, cache, call)                  \
    void OXMTLRenderCommandEncoder::Name(Type value) {                  \
        if (_set[flag] && cache == value) return;                       \
        _set[flag] = true;                                              \
        cache = value;                                                  \
        if (mtlEncoder) mtlEncoder->call;                               \
    }
OX_CACHED_SETTER(setViewport, const Viewport &, VIEWPORT, _viewport, setViewport(mu::toMTLViewport(value)))
OX_CACHED_SETTER(setScissor, const Rect &, SCISSOR, _scissor, setScissorRect(mu::toMTLScissorRect(value)))
OX_CACHED_SETTER(setCullMode, mtl::CullMode, CULL, _cullMode, setCullMode(value))
OX_CACHED_SETTER(setFrontFacingWinding, mtl::Winding, WINDING, _winding, setFrontFacingWinding(value))
OX_CACHED_SETTER(setTriangleFillMode, mtl::TriangleFillMode, FILL, _fillMode, setTriangleFillMode(value))
OX_CACHED_SETTER(setDepthClipMode, mtl::DepthClipMode, DEPTH_CLIP, _depthClipMode, setDepthClipMode(value))
OX_CACHED_SETTER(setBlendColor, const Color &, BLEND_COLOR, _blendColor,
                 setBlendColor(value.x, value.y, value.z, value.w))
#undef OX_CACHED_SETTER

void OXMTLRenderCommandEncoder::setRenderPipelineState(mtl::RenderPipelineState *state) {
    if (_pipelineState == state) return;
    _pipelineState = state;
    if (mtlEncoder) mtlEncoder->setRenderPipelineState(state);
}

void OXMTLRenderCommandEncoder::setStencilFrontBackReferenceValue(uint32_t front, uint32_t back) {
    if (_stencilRefFront == front && _stencilRefBack == back) return;
    _stencilRefFront = front;
    _stencilRefBack = back;
    if (mtlEncoder) mtlEncoder->setStencilFrontReferenceValue(front, back);
}

void OXMTLRenderCommandEncoder::setDepthStencilState(mtl::DepthStencilState *state) {
    if (_depthStencilState == state) return;
    _depthStencilState = state;
    if (mtlEncoder) mtlEncoder->setDepthStencilState(state);
}

void OXMTLRenderCommandEncoder::setDepthBias(float constant, float clamp, float slope) {
    if (_set[DEPTH_BIAS] && nearlyEqual(_depthBias[0], constant) && nearlyEqual(_depthBias[1], clamp) &&
        nearlyEqual(_depthBias[2], slope)) {
        return;
    }
    _set[DEPTH_BIAS] = true;
    _depthBias[0] = constant;
    _depthBias[1] = clamp;
    _depthBias[2] = slope;
    if (mtlEncoder) mtlEncoder->setDepthBias(constant, slope, clamp);
}

void OXMTLRenderCommandEncoder::setVertexBuffer(mtl::Buffer *buffer, uint32_t offset, uint32_t index) {
    if (changed(_vertexBuffers, index, BufferBinding{buffer, offset}) && mtlEncoder) {
        mtlEncoder->setVertexBuffer(buffer, offset, index);
    }
}
void OXMTLRenderCommandEncoder::setFragmentBuffer(mtl::Buffer *buffer, uint32_t offset, uint32_t index) {
    if (changed(_fragmentBuffers, index, BufferBinding{buffer, offset}) && mtlEncoder) {
        mtlEncoder->setFragmentBuffer(buffer, offset, index);
    }
}
void OXMTLRenderCommandEncoder::setVertexTexture(mtl::Texture *texture, uint32_t index) {
    if (changed(_vertexTextures, index, texture) && mtlEncoder) mtlEncoder->setVertexTexture(texture, index);
}
void OXMTLRenderCommandEncoder::setFragmentTexture(mtl::Texture *texture, uint32_t index) {
    if (changed(_fragmentTextures, index, texture) && mtlEncoder) mtlEncoder->setFragmentTexture(texture, index);
}
void OXMTLRenderCommandEncoder::setVertexSamplerState(mtl::SamplerState *sampler, uint32_t index) {
    if (changed(_vertexSamplers, index, sampler) && mtlEncoder) mtlEncoder->setVertexSamplerState(sampler, index);
}
void OXMTLRenderCommandEncoder::setFragmentSamplerState(mtl::SamplerState *sampler, uint32_t index) {
    if (changed(_fragmentSamplers, index, sampler) && mtlEncoder) mtlEncoder->setFragmentSamplerState(sampler, index);
}

void OXMTLComputeCommandEncoder::setComputePipelineState(mtl::ComputePipelineState *state) {
    if (_pipelineState == state) return;
    _pipelineState = state;
    if (mtlEncoder) mtlEncoder->setComputePipelineState(state);
}

void OXMTLComputeCommandEncoder::end() {
    if (mtlEncoder) mtlEncoder->endEncoding();
    mtlEncoder = nullptr;
    active = false;
    _pipelineState = nullptr;
}

} // namespace ox::gfx
