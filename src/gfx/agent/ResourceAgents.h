#pragma once

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXShader.h"

namespace ox::gfx {

// Agents of the objects that only initialise and destroy.
class DescriptorSetLayoutAgent final
    : public InitOnlyAgent<DescriptorSetLayout, DescriptorSetLayoutInfo, labels::DescriptorSetLayoutInit,
                           labels::DescriptorSetLayoutDestroy, labels::DescriptorSetLayoutDestruct> {
    using InitOnlyAgent::InitOnlyAgent;
};
class FramebufferAgent final : public InitOnlyAgent<Framebuffer, FramebufferInfo, labels::FramebufferInit,
                                                    labels::FramebufferDestroy, labels::FramebufferDestruct> {
    using InitOnlyAgent::InitOnlyAgent;
};
class InputAssemblerAgent final : public InitOnlyAgent<InputAssembler, InputAssemblerInfo, labels::InputAssemblerInit,
                                                       labels::InputAssemblerDestroy, labels::InputAssemblerDestruct> {
    using InitOnlyAgent::InitOnlyAgent;
};
class PipelineLayoutAgent final : public InitOnlyAgent<PipelineLayout, PipelineLayoutInfo, labels::PipelineLayoutInit,
                                                       labels::PipelineLayoutDestroy, labels::PipelineLayoutDestruct> {
    using InitOnlyAgent::InitOnlyAgent;
};
class PipelineStateAgent final : public InitOnlyAgent<PipelineState, PipelineStateInfo, labels::PipelineStateInit,
                                                      labels::PipelineStateDestroy, labels::PipelineStateDestruct> {
    using InitOnlyAgent::InitOnlyAgent;
};
class RenderPassAgent final : public InitOnlyAgent<RenderPass, RenderPassInfo, labels::RenderPassInit,
                                                   labels::RenderPassDestroy, labels::RenderPassDestruct> {
    using InitOnlyAgent::InitOnlyAgent;
};
class ShaderAgent final
    : public InitOnlyAgent<Shader, ShaderInfo, labels::ShaderInit, labels::ShaderDestroy, labels::ShaderDestruct> {
    using InitOnlyAgent::InitOnlyAgent;
};

} // namespace ox::gfx
