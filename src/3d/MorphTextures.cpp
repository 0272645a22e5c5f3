#include "3d/MorphTextures.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/Log.h"
#include "core/assets/ImageAsset.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"

namespace ox {

namespace {
// 1 GiB: far beyond any texture a device samples, and byte counts stay well inside 32 bits.
constexpr uint64_t MAX_TEXTURE_BYTES = uint64_t{1} << 30;
// The sampled-texture bit of the format features.
constexpr uint32_t SAMPLED_TEXTURE = 2;
} // namespace

gfx::SamplerInfo jointTextureSamplerInfo() {
    using gfx::Address;
    using gfx::Filter;
    return {Filter::POINT, Filter::POINT, Filter::NONE, Address::CLAMP, Address::CLAMP, Address::CLAMP, 0,
            gfx::ComparisonFunc::ALWAYS};
}

bool samplesFloatTextures(const gfx::Device *device) {
    const auto features = device ? static_cast<uint32_t>(device->getFormatFeatures(gfx::Format::RGBA32F)) : 0U;
    return (features & SAMPLED_TEXTURE) != 0;
}

std::optional<MorphTextureLayout> morphTextureLayout(const gfx::Device *device, uint64_t vec4Count) {
    MorphTextureLayout layout;
    uint64_t texels = vec4Count;
    if (!samplesFloatTextures(device)) {
        layout.format = gfx::Format::RGBA8;
        layout.bytesPerTexel = 4;
        texels *= 4;
    }
    OX_FAIL_IF(texels * layout.bytesPerTexel > MAX_TEXTURE_BYTES, std::nullopt,
               "Morph: %llu displacement texels do not fit a texture", static_cast<unsigned long long>(texels));
    if (texels < 6) texels = 5;
    const uint32_t pot = pipeline::nextPow2(static_cast<uint32_t>(texels));
    OX_FAIL_IF(uint64_t{pot} * layout.bytesPerTexel > MAX_TEXTURE_BYTES, std::nullopt,
               "Morph: %llu displacement texels do not fit a texture", static_cast<unsigned long long>(texels));
    const auto exponent = static_cast<uint32_t>(std::countr_zero(pot));
    layout.height = 1U << (exponent / 2);
    layout.width = 1U << (exponent / 2 + exponent % 2);
    return layout;
}

MorphTexture *MorphTexture::create(gfx::Device *device, const MorphTextureLayout &layout) {
    const uint32_t byteLength = layout.width * layout.height * layout.bytesPerTexel;
    IntrusivePtr<ArrayBuffer> bytes = new ArrayBuffer(byteLength);
    OX_FAIL_IF(bytes->byteLength() != byteLength, nullptr,
               "Morph: no room for a %u x %u displacement texture", layout.width, layout.height);
    IntrusivePtr<ImageAsset> image = new ImageAsset();
    IMemoryImageSource source;
    source.data = bytes;
    source.width = layout.width;
    source.height = layout.height;
    source.format = static_cast<PixelFormat>(layout.format);
    image->setNativeAsset(source);

    auto *result = new MorphTexture();
    result->_bytes = bytes;
    result->_texture = new Texture2D();
    Texture2D &texture = *result->_texture;
    texture.setFilters(Filter::POINT, Filter::POINT);
    texture.setMipFilter(Filter::NONE);
    texture.setWrapMode(WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE);
    texture.setImage(image);
    if (!texture.getGFXTexture()) OX_LOGW("Unexpected: failed to create morph texture?");
    result->_sampler = device ? device->getSampler(texture.getSamplerInfo()) : nullptr;
    return result;
}

void MorphTexture::upload() { _texture->uploadData(_bytes->getData(), _bytes->byteLength(), 0, 0); }

void MorphTexture::bindTo(gfx::DescriptorSet *descriptorSet, uint32_t binding) const {
    gfx::Texture *texture = _texture->getGFXTexture();
    if (!texture) return;
    descriptorSet->bindSampler(binding, _sampler, 0);
    descriptorSet->bindTexture(binding, texture, 0);
}

MorphUniforms::MorphUniforms(gfx::Device *device) {
    if (!device) return;
    gfx::BufferInfo info;
    info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
    info.memUsage = gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST;
    info.size = pipeline::UBOMorph::SIZE;
    info.stride = pipeline::UBOMorph::SIZE;
    _buffer = device->createBuffer(info);
}

void MorphUniforms::setTextureInfo(uint32_t width, uint32_t height, uint32_t vertexCount) {
    _data[INFO_FLOAT] = static_cast<float>(width);
    _data[INFO_FLOAT + 1] = static_cast<float>(height);
    _data[INFO_FLOAT + 2] = static_cast<float>(vertexCount);
}

void MorphUniforms::setWeights(const std::vector<float> &weights, uint32_t targetCount) {
    const uint32_t count = std::min(targetCount, MAX_WEIGHTS);
    for (uint32_t i = 0; i < count; ++i) _data[i] = i < weights.size() ? weights[i] : 0.0F;
}

void MorphUniforms::upload() {
    if (_buffer) _buffer->update(_data.data(), pipeline::UBOMorph::SIZE);
}

} // namespace ox
