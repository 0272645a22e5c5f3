#pragma once

// Description records of pipeline targets, frame buffers and internal bindings, and the deferred
// light block and lighting draw records. Pipelines keep their global bindings by name; script
// builds and reads the others.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Value.h"
#include "gfx/base/GFXInfos.h"
#include "renderer/pipeline/classic/RenderQueue.h"

namespace ox::pipeline {

// The deferred light block: its layout lives with the deferred pipeline's shaders.
struct UBODeferredLight {};

struct RenderTargetInfo {
    uint32_t width{0};
    uint32_t height{0};
};

struct RenderPassDesc {
    uint32_t index{0};
    std::vector<gfx::ColorAttachment> colorAttachments;
    gfx::DepthStencilAttachment depthStencilAttachment;
};

struct RenderTextureDesc {
    std::string name;
    gfx::TextureType type{gfx::TextureType::TEX2D};
    gfx::TextureUsageBit usage{gfx::TextureUsageBit::COLOR_ATTACHMENT};
    gfx::Format format{gfx::Format::UNKNOWN};
    int32_t width{-1};
    int32_t height{-1};
};

struct FrameBufferDesc {
    std::string name;
    uint32_t renderPass{0};
    std::vector<std::string> colorTextures;
    std::string depthStencilTexture;
};

struct InternalBindingDesc {
    gfx::DescriptorType type{gfx::DescriptorType::UNKNOWN};
    gfx::UniformBlock blockInfo;
    gfx::UniformSamplerTexture samplerInfo;
    Value defaultValue;
};

struct InternalBindingInst : InternalBindingDesc {
    gfx::Buffer *buffer{nullptr};
    gfx::Sampler *sampler{nullptr};
    gfx::Texture *texture{nullptr};
};

// One draw of the deferred lighting pass.
struct RenderElem {
    RenderObject renderObject;
    gfx::DescriptorSet *set{nullptr};
    uint32_t modelIndex{0};
    uint32_t passIndex{0};
};

} // namespace ox::pipeline
