#pragma once

// The engine types the generated classic-pipeline module names in its declarations, and the
// description records script builds for pipelines (targets, frame buffers, internal bindings)
// that no native stage reads yet.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Value.h"
#include "renderer/gfx-base/GFXInfos.h"
#include "renderer/pipeline/DebugView.h"
#include "renderer/pipeline/Define.h"
#include "renderer/pipeline/GlobalDSManager.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/ReflectionProbeFlow.h"
#include "renderer/pipeline/classic/ReflectionProbeStage.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/classic/ShadowFlow.h"
#include "renderer/pipeline/classic/ShadowStage.h"
#include "renderer/pipeline/deferred/BloomStage.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/GbufferStage.h"
#include "renderer/pipeline/deferred/LightingStage.h"
#include "renderer/pipeline/deferred/MainFlow.h"
#include "renderer/pipeline/deferred/PostProcessStage.h"
#include "renderer/pipeline/forward/ForwardFlow.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "renderer/pipeline/forward/ForwardStage.h"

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
