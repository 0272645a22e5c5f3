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

// Agents of the objects that only initialise and destroy: the initialisation carries a deep copy
// of the info with every agent in it replaced by its actor.
#define OX_INIT_ONLY_AGENT(Type)                                                                                       \
    class Type##Agent final : public ResourceAgent<Type, labels::Type##Destruct> {                                     \
    public:                                                                                                            \
        using ResourceAgent::ResourceAgent;                                                                            \
                                                                                                                       \
    protected:                                                                                                         \
        void doInit(const Type##Info &info) override;                                                                  \
        void doDestroy() override;                                                                                     \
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
