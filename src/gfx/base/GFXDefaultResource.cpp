#include "gfx/base/GFXDefaultResource.h"

#include <vector>

#include "gfx/base/GFXDevice.h"

namespace ox::gfx {

namespace {

constexpr uint32_t PIXEL_BYTES = 64;

TextureInfo whiteTextureInfo(TextureType type, uint32_t layers, uint32_t depth) {
    TextureInfo info;
    info.type = type;
    info.usage = TextureUsageBit::TRANSFER_DST | TextureUsageBit::SAMPLED | TextureUsageBit::STORAGE;
    info.format = Format::RGBA8;
    info.width = 2;
    info.height = 2;
    info.flags = TextureFlagBit::NONE;
    info.layerCount = layers;
    info.levelCount = 1;
    info.samples = SampleCount::X1;
    info.depth = depth;
    return info;
}

template <typename T>
T *held(T *object) {
    retain(object);
    return object;
}

void upload(Device *device, Texture *texture, const uint8_t *pixels, uint32_t layer, uint32_t depth) {
    if (!texture) return;
    BufferTextureCopy region;
    region.texExtent = {2, 2, depth};
    region.texSubres.baseArrayLayer = layer;
    device->copyBuffersToTexture(&pixels, texture, &region, 1);
}

} // namespace

DefaultResource::DefaultResource(Device *device) {
    const std::vector<uint8_t> pixels(PIXEL_BYTES, 0xFF); // opaque white RGBA8
    const uint8_t *data = pixels.data();
    const DeviceCaps &caps = device->getCapabilities();

    if (caps.maxTextureSize >= 2) {
        _texture2D = held(device->createTexture(whiteTextureInfo(TextureType::TEX2D, 1, 1)));
        upload(device, _texture2D, data, 0, 1);
        _textureCube = held(device->createTexture(whiteTextureInfo(TextureType::CUBE, 6, 1)));
        for (uint32_t layer = 0; layer < 6; ++layer) upload(device, _textureCube, data, layer, 1);
    }
    if (caps.max3DTextureSize >= 2) {
        _texture3D = held(device->createTexture(whiteTextureInfo(TextureType::TEX3D, 1, 2)));
        upload(device, _texture3D, data, 0, 2);
    }
    if (caps.maxArrayTextureLayers >= 2) {
        _texture2DArray = held(device->createTexture(whiteTextureInfo(TextureType::TEX2D_ARRAY, 2, 1)));
        upload(device, _texture2DArray, data, 0, 1);
        upload(device, _texture2DArray, data, 1, 1);
    }

    BufferInfo bufferInfo;
    bufferInfo.usage = static_cast<BufferUsageBit>(0x6B); // transfer both ways, vertex, storage, indirect
    bufferInfo.memUsage = MemoryUsageBit::DEVICE | MemoryUsageBit::HOST;
    bufferInfo.size = 20;
    bufferInfo.stride = 20;
    bufferInfo.flags = BufferFlagBit::NONE;
    _buffer = held(device->createBuffer(bufferInfo));
}

DefaultResource::~DefaultResource() {
    for (RefCounted *object : std::initializer_list<RefCounted *>{_texture2D, _texture2DArray, _textureCube, _texture3D, _buffer}) {
        release(object);
    }
}

Texture *DefaultResource::getTexture(TextureType type) const {
    switch (type) {
        case TextureType::TEX2D: return _texture2D;
        case TextureType::TEX2D_ARRAY: return _texture2DArray;
        case TextureType::CUBE: return _textureCube;
        case TextureType::TEX3D: return _texture3D;
        default: return nullptr;
    }
}

} // namespace ox::gfx
