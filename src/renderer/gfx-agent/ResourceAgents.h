#pragma once

#include "renderer/gfx-agent/ResourceAgent.h"
#include "renderer/gfx-agent/internal/Labels.h"
#include "renderer/gfx-base/GFXDescriptorSetLayout.h"
#include "renderer/gfx-base/GFXFramebuffer.h"
#include "renderer/gfx-base/GFXInputAssembler.h"
#include "renderer/gfx-base/GFXPipelineLayout.h"
#include "renderer/gfx-base/GFXPipelineState.h"
#include "renderer/gfx-base/GFXRenderPass.h"
#include "renderer/gfx-base/GFXShader.h"

namespace ox::gfx {

#define OX_INIT_ONLY_AGENT(Name)                                                                                       \
    class Name##Agent final                                                                                            \
        : public InitOnlyAgent<Name, Name##Info, labels::Name##Init, labels::Name##Destroy, labels::Name##Destruct> {  \
    public:                                                                                                            \
        using InitOnlyAgent::InitOnlyAgent;                                                                            \
    };

OX_INIT_ONLY_AGENT(DescriptorSetLayout)
OX_INIT_ONLY_AGENT(Framebuffer)
OX_INIT_ONLY_AGENT(InputAssembler)
OX_INIT_ONLY_AGENT(PipelineLayout)
OX_INIT_ONLY_AGENT(PipelineState)
OX_INIT_ONLY_AGENT(RenderPass)
OX_INIT_ONLY_AGENT(Shader)

#undef OX_INIT_ONLY_AGENT

} // namespace ox::gfx
