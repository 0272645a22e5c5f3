#include "renderer/pipeline/classic/FrameGraphTargets.h"

namespace ox::pipeline {

framegraph::Texture::Descriptor targetDescriptor(gfx::TextureUsageBit usage, gfx::Format format, uint32_t width,
                                                 uint32_t height) {
    framegraph::Texture::Descriptor desc;
    desc.type = gfx::TextureType::TEX2D;
    desc.usage = usage;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.layerCount = 1;
    desc.levelCount = 1;
    desc.samples = gfx::SampleCount::X1;
    desc.depth = 1;
    desc.flags = gfx::TextureFlagBit::NONE;
    return desc;
}

uint32_t scaledSize(uint32_t size, float scale, uint32_t limit) {
    const float product = static_cast<float>(size) * scale;
    if (!(product >= 1.0F)) return 1;
    const float most = limit ? static_cast<float>(limit) : 4294967040.0F; // largest float below 2^32
    return product >= most ? static_cast<uint32_t>(most) : static_cast<uint32_t>(product);
}

} // namespace ox::pipeline
