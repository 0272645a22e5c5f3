#include "gfx/base/GFXPipelineState.h"

#include <utility>

#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXShader.h"

namespace ox::gfx {

PipelineState::PipelineState() : GFXObject(ObjectType::PIPELINE_STATE) {}

PipelineState::~PipelineState() = default;

void PipelineState::initialize(const PipelineStateInfo &info) {
    cancelDeferredDestroy();
    _shader = info.shader;
    _pipelineLayout = info.pipelineLayout;
    _renderPass = info.renderPass;
    _inputState = info.inputState;
    _rasterizerState = info.rasterizerState;
    _depthStencilState = info.depthStencilState;
    _blendState = info.blendState;
    _primitive = info.primitive;
    _dynamicStates = info.dynamicStates;
    _bindPoint = info.bindPoint;
    _subpass = info.subpass;
    HeldReferences held;
    held.hold(_shader);
    held.hold(_pipelineLayout);
    held.hold(_renderPass);
    _held = std::move(held);
    doInit(info);
}

void PipelineState::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _shader = nullptr;
    _renderPass = nullptr;
    _pipelineLayout = nullptr;
    _held.clear();
}

} // namespace ox::gfx
