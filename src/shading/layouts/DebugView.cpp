#include "shading/layouts/DebugView.h"

#include "base/Log.h"
#include "core/PipelineRuntime.h"
#include "core/Root.h"

namespace ox::pipeline {

namespace {
constexpr uint32_t ALL_COMPOSITE = 0xFFFFU;
} // namespace

DebugView::DebugView() { activate(); }

void DebugView::activate() {
    _singleMode = 0;
    _compositeModeValue |= ALL_COMPOSITE;
    _lightingWithAlbedo = true;
    _csmLayerColoration = false;
}

bool DebugView::isEnabled() const {
    return _singleMode != 0 || !_lightingWithAlbedo || _csmLayerColoration ||
           (_compositeModeValue & ALL_COMPOSITE) != ALL_COMPOSITE;
}

bool DebugView::isCompositeModeEnabled(uint32_t mode) const { return (_compositeModeValue >> (mode % 32)) & 1U; }

void DebugView::enableCompositeMode(uint32_t mode, bool enable) {
    const uint32_t bit = 1U << (mode % 32);
    _compositeModeValue = enable ? (_compositeModeValue | bit) : (_compositeModeValue & ~bit);
    updatePipeline();
}

void DebugView::enableAllCompositeMode(bool enable) {
    _compositeModeValue = (_compositeModeValue & ~ALL_COMPOSITE) | (enable ? ALL_COMPOSITE : 0U);
    updatePipeline();
}

void DebugView::reset() {
    activate();
    updatePipeline();
}

void DebugView::setSingleMode(uint32_t mode) {
    _singleMode = mode;
    updatePipeline();
}
void DebugView::setLightingWithAlbedo(bool value) {
    _lightingWithAlbedo = value;
    updatePipeline();
}
void DebugView::setCsmLayerColoration(bool value) {
    _csmLayerColoration = value;
    updatePipeline();
}

void DebugView::updatePipeline() {
    Root *root = Root::getInstance();
    render::PipelineRuntime *runtime = root ? root->getPipeline() : nullptr;
    OX_WARN_FAIL_IF(!runtime, , "DebugView: no active pipeline");
    int32_t value = 0;
    if (_singleMode != 0) {
        value = 1;
    } else if (!_lightingWithAlbedo || _csmLayerColoration || (_compositeModeValue & ALL_COMPOSITE) != ALL_COMPOSITE) {
        value = 2;
    }
    const MacroRecord &macros = runtime->getMacros();
    const auto it = macros.find("OX_USE_DEBUG_VIEW");
    if (it != macros.end()) {
        const auto *current = std::get_if<int32_t>(&it->second);
        if (!current || *current == value) return;
    }
    runtime->setValue("OX_USE_DEBUG_VIEW", value);
    root->onGlobalPipelineStateChanged();
}

void DebugView::install() {
    services::renderServices().newDebugView = [] { return new DebugView(); };
}

} // namespace ox::pipeline
