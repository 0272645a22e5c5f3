#pragma once
// The pieces morph rendering is made of: the size rule of its vec4 data textures, one such
// texture with its CPU-side bytes, and the per-instance uniform block; and the float-texture
// test and sampler the joint textures of the skinned models share with them.

#include <array>
#include <cstdint>
#include <optional>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/ArrayBuffer.h"
#include "core/assets/Texture2D.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDef.h"

namespace ox {

namespace gfx {
class DescriptorSet;
class Device;
class Sampler;
} // namespace gfx

struct MorphTextureLayout {
    uint32_t width{0};
    uint32_t height{0};
    gfx::Format format{gfx::Format::RGBA32F};
    uint32_t bytesPerTexel{16};
};

// Point sampling clamped at the edges, as joint textures are read.
gfx::SamplerInfo jointTextureSamplerInfo();

// Whether the device samples RGBA32F textures; else float data travels as RGBA8 texels.
bool samplesFloatTextures(const gfx::Device *device);

// The smallest power-of-two texture (width = height or twice it) holding vec4Count vec4 entries:
// RGBA32F texels when the device samples them, else four RGBA8 texels per vec4. Empty (logged)
// when the count asks for more than a texture can sensibly hold.
std::optional<MorphTextureLayout> morphTextureLayout(const gfx::Device *device, uint64_t vec4Count);

// One zero-filled vec4 data texture; vec4 entry i is floats 4i..4i+3 of floats().
class MorphTexture final : public RefCounted {
public:
    // Null (logged) when the bytes cannot be had. A texture the device refused is kept, warned
    // about once and never bound.
    static MorphTexture *create(gfx::Device *device, const MorphTextureLayout &layout);

    float *floats() const { return reinterpret_cast<float *>(_bytes->getData()); }
    uint32_t vec4Count() const { return _bytes->byteLength() / 16; }
    void upload();
    void destroy() { _texture->destroy(); }
    // Binds texture and sampler at binding, unless the device never made the texture.
    void bindTo(gfx::DescriptorSet *descriptorSet, uint32_t binding) const;
    Texture2D *getTexture() const { return _texture; }

private:
    IntrusivePtr<Texture2D> _texture;
    gfx::Sampler *_sampler{nullptr}; // cached by the device
    IntrusivePtr<ArrayBuffer> _bytes;
};

// The OXMorph block of one instance: 60 weights, then the texture width and height and the
// vertex count (GPU blending only).
class MorphUniforms final : public RefCounted {
public:
    static constexpr uint32_t MAX_WEIGHTS = 60;
    static constexpr uint32_t INFO_FLOAT = 60;

    explicit MorphUniforms(gfx::Device *device);
    void setTextureInfo(uint32_t width, uint32_t height, uint32_t vertexCount);
    // Writes min(targetCount, 60) weights, a missing one as 0; never past the weights.
    void setWeights(const std::vector<float> &weights, uint32_t targetCount);
    void upload();
    gfx::Buffer *getBuffer() const { return _buffer; }
    void destroy() {
        if (_buffer) _buffer->destroy();
    }

private:
    std::array<float, 64> _data{};
    IntrusivePtr<gfx::Buffer> _buffer;
};

} // namespace ox
