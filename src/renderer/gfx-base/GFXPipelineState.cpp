#include "renderer/gfx-base/GFXPipelineState.h"

namespace ox::gfx {

PipelineState::PipelineState() : GFXObject(ObjectType::PIPELINE_STATE) {}

PipelineState::~PipelineState() = default;

void PipelineState::initialize(const PipelineStateInfo &info) {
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
    doInit(info);
}

void PipelineState::destroy() {
    doDestroy();
    _shader = nullptr;
    _renderPass = nullptr;
    _pipelineLayout = nullptr;
}

} // namespace ox::gfx
