#pragma once

#include <cstdint>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

class PipelineState : public GFXObject, public RefCounted {
public:
    PipelineState();
    ~PipelineState() override;

    void initialize(const PipelineStateInfo &info);
    // Lets go of the shader, pass and layout; the states keep their values.
    void destroy();

    Shader *getShader() const { return _shader; }
    PipelineBindPoint getBindPoint() const { return _bindPoint; }
    PrimitiveMode getPrimitive() const { return _primitive; }
    DynamicStateFlagBit getDynamicStates() const { return _dynamicStates; }
    const InputState &getInputState() const { return _inputState; }
    const RasterizerState &getRasterizerState() const { return _rasterizerState; }
    const DepthStencilState &getDepthStencilState() const { return _depthStencilState; }
    const BlendState &getBlendState() const { return _blendState; }
    RenderPass *getRenderPass() const { return _renderPass; }
    uint32_t getSubpass() const { return _subpass; }
    PipelineLayout *getPipelineLayout() const { return _pipelineLayout; }

protected:
    virtual void doInit(const PipelineStateInfo &info) = 0;
    virtual void doDestroy() = 0;

    Shader *_shader{nullptr};
    PipelineBindPoint _bindPoint{PipelineBindPoint::GRAPHICS};
    PrimitiveMode _primitive{PrimitiveMode::TRIANGLE_LIST};
    DynamicStateFlagBit _dynamicStates{DynamicStateFlagBit::NONE};
    InputState _inputState;
    RasterizerState _rasterizerState;
    DepthStencilState _depthStencilState;
    BlendState _blendState;
    RenderPass *_renderPass{nullptr};
    uint32_t _subpass{0};
    PipelineLayout *_pipelineLayout{nullptr};

private:
    HeldReferences _held; // the shader, pass and layout while it names them
};

} // namespace ox::gfx
